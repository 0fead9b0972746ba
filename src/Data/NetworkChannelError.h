#pragma once

#include <QString>

namespace quorvel {

// Why a manual retry of a network channel failed.
struct NetworkChannelError {
  enum class Kind { channelNotFound, connectionFailed };
  Kind kind = Kind::channelNotFound;
  QString reason;  // connectionFailed: what the connection attempt reported

  static NetworkChannelError channelNotFound() { return {}; }
  static NetworkChannelError connectionFailed(QString reason) { return {Kind::connectionFailed, std::move(reason)}; }
  friend bool operator==(const NetworkChannelError&, const NetworkChannelError&) = default;
};

// "Channel not found", or the connection attempt's own description.
QString description(const NetworkChannelError& error);

}  // namespace quorvel
