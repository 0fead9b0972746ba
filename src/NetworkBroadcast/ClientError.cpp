#include "NetworkBroadcast/ClientError.h"

#include <grpcpp/support/status_code_enum.h>

namespace quorvel {

int ClientError::code() const {
  switch (kind) {
    case Kind::unresolved:
    case Kind::noAnsweringAddress: return -1;
    case Kind::timeout: return -2;
    default: return 0;
  }
}

ClientError ClientError::undelivered(int statusCode, const std::string& message) {
  if (static_cast<grpc::StatusCode>(statusCode) == grpc::StatusCode::UNAVAILABLE &&
      message.find("Connection refused") != std::string::npos) {
    return {Kind::connectionRefused, {}};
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
    case Kind::timeout: return QStringLiteral("Connection timeout - no response from server");
    case Kind::noAnsweringAddress: return QStringLiteral("Unable to connect to any discovered address");
    case Kind::connectionRefused: return QStringLiteral("Connection refused");
    case Kind::transport: return message;
  }
  return message;
}

}  // namespace quorvel
