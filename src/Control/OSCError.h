#pragma once

#include <QString>

namespace quorvel {

// Failure of an OSC operation, with the system's own text where there is one.
struct OSCError {
  enum class Code {
    malformedPacket,    // not a well-formed OSC packet
    packetTooLarge,     // above the size the service accepts
    invalidMessage,     // cannot be encoded (no address, NUL inside a text)
    interfaceNotFound,  // the configured interface has no IPv4 address
    bindFailed,         // a server could not open its port
    resolveFailed,      // the destination host has no address
    connectFailed,      // a TCP connection could not be made
    notConnected,       // the TCP connection is gone
    sendFailed,         // the socket refused the data
    queueFull,          // too many messages wait for a TCP connection
    shutDown,           // the service is gone
  };

  Code code = Code::malformedPacket;
  QString detail;

  QString description() const;
  friend bool operator==(const OSCError&, const OSCError&) = default;
};

}  // namespace quorvel
