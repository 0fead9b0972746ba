#pragma once

#include <QString>

namespace quorvel {

// The connection state of a network channel as the sidebar shows it.
struct NetworkConnectionState {
  enum class Kind { reconnecting, error, disconnected, connecting, connected };
  Kind kind = Kind::disconnected;
  int attempt = 0;   // reconnecting only
  QString message;   // error, and reconnecting: why the last attempt failed

  static NetworkConnectionState reconnecting(int attempt, QString reason = {}) {
    return {Kind::reconnecting, attempt, std::move(reason)};
  }
  static NetworkConnectionState error(QString message) { return {Kind::error, 0, std::move(message)}; }
  static NetworkConnectionState disconnected() { return {}; }
  static NetworkConnectionState connecting() { return {Kind::connecting, 0, {}}; }
  static NetworkConnectionState connected() { return {Kind::connected, 0, {}}; }
  bool operator==(const NetworkConnectionState&) const = default;
};

}  // namespace quorvel
