/*
 * Sorts failed calls to another machine into kinds, each with a numeric code and a readable text.
 * undelivered() picks the kind from the gRPC status and stores either the peer or gRPC's own text
 * in the message; description() reads that field according to the kind, so the two must agree on
 * what it holds.
 */
#include "NetworkBroadcast/ClientError.h"

#include <grpcpp/support/status_code_enum.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvel {

int ClientError::code() const {
  switch (kind) {
    case Kind::unresolved:
    case Kind::noAnsweringAddress: return -1;
    case Kind::timeout: return -2;
    default: return 0;
  }
}

QString ClientError::peer(const QString& host, int port) {
  // A colon without a leading bracket is taken for a bare IPv6 address: ::1 with port 80 becomes
  // [::1]:80, while [::1] is not bracketed twice.
  const bool bare6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
  return (bare6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}

ClientError ClientError::undelivered(int statusCode, const std::string& message, const QString& peer) {
  const auto says = [&message](std::string_view words) {
    // Ignores case. The casts matter because std::tolower is undefined for negative char values.
    return std::search(message.begin(), message.end(), words.begin(), words.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != message.end();
  };
  const auto code = static_cast<grpc::StatusCode>(statusCode);
  if (code == grpc::StatusCode::DEADLINE_EXCEEDED) return {Kind::timeout, peer};
  // This status covers several causes, told apart by the wording alone. The first match wins, so a
  // text that mentions both a refusal and a time-out counts as refused.
  if (code == grpc::StatusCode::UNAVAILABLE) {
    if (says("Connection refused")) return {Kind::connectionRefused, {}};
    // "failed to connect to all addresses; last error: UNKNOWN: ...: timed out before
    // receiving SETTINGS frame", or the handshake's own deadline.
    if (says("timed out") || says("deadline exceeded")) return {Kind::timeout, peer};
    if (says("No route to host") || says("Network is unreachable")) return {Kind::unreachable, peer};
  }
  return transport(QString::fromStdString(message));
}

QString ClientError::description() const {
  switch (kind) {
    case Kind::unknown: return message;
    case Kind::notConnected: return QStringLiteral("Not connected to broadcaster");
    case Kind::authenticationFailed: return QStringLiteral("Authentication failed - check passwords");
    case Kind::channelNotFound: return QStringLiteral("Channel not found on broadcaster");
    case Kind::channelNotShared: return QStringLiteral("Channel is not being shared");
    case Kind::connectionLost: return QStringLiteral("Connection to broadcaster lost");
    case Kind::unresolved: return QStringLiteral("Unable to resolve connection: ") + message;
    case Kind::timeout:
      // undelivered() may be called without a peer, and then there is no address to name.
      if (message.isEmpty()) return QStringLiteral("Connection timeout - no response from server");
      return QStringLiteral("No answer from %1 (timed out)").arg(message);
    case Kind::noAnsweringAddress: return QStringLiteral("Unable to connect to any discovered address");
    case Kind::connectionRefused: return QStringLiteral("Connection refused");
    case Kind::unreachable: return QStringLiteral("%1 cannot be reached (no route)").arg(message);
    case Kind::transport: return message;
  }
  // Reached only with a value outside the enumeration, since every listed kind returns above.
  return message;
}

}  // namespace quorvel
