#pragma once

#include <QString>

#include <cstdint>

namespace quorvel {

// What the OSC server has open, per half: UDP and TCP share a port but open on their own, so
// one can be listening while the other could not open.
struct OSCServerStatus {
  struct Half {
    bool isEnabled = false;    // the settings ask for it
    bool isListening = false;
    QString error;             // why it is not listening, when it could not open
    friend bool operator==(const Half&, const Half&) = default;
  };

  bool isStarting = false;  // settings were applied and the start has no outcome yet
  std::uint16_t port = 0;   // the port actually open, 0 when neither half is
  Half udp;
  Half tcp;

  bool isListening() const { return udp.isListening || tcp.isListening; }
  // Every half the settings ask for is open.
  bool isComplete() const { return (!udp.isEnabled || udp.isListening) && (!tcp.isEnabled || tcp.isListening); }
  friend bool operator==(const OSCServerStatus&, const OSCServerStatus&) = default;
};

}  // namespace quorvel
