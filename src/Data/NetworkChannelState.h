#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace quorvel {

// The connection state of one network channel, as the channel list shows it.
struct NetworkChannelState {
  struct Reconnecting {
    std::int64_t attempt = 0;
    QString reason;  // why the last attempt failed
    friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
  };
  struct Error {
    QString message;
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  struct Connecting {
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
  };

  std::variant<Disconnected, Reconnecting, Error, Connecting, Connected> value;

  bool isConnected() const { return std::holds_alternative<Connected>(value); }
  bool isReconnecting() const { return std::holds_alternative<Reconnecting>(value); }
  // "reconnecting, attempt: 3", "error: <message>", "disconnected", "connecting", "connected".
  QString text() const;

  friend bool operator==(const NetworkChannelState&, const NetworkChannelState&) = default;
};

}  // namespace quorvel
