/*
 * Gives each BroadcastError a readable text and a gRPC status carrying that same text, so a
 * refused call and a local message word the error alike.
 */
#include "NetworkBroadcast/BroadcastError.h"

namespace quorvel {

QString description(BroadcastError error) {
  switch (error) {
    case BroadcastError::authenticationFailed: return QStringLiteral("Authentication failed");
    case BroadcastError::channelNotFound: return QStringLiteral("Channel not found");
    case BroadcastError::channelNotShared: return QStringLiteral("Channel is not shared");
    case BroadcastError::serverUnavailable: return QStringLiteral("Server unavailable");
    case BroadcastError::tooManyConsumers: return QStringLiteral("Too many consumers");
    case BroadcastError::sendTimeout: return QStringLiteral("Send timed out");
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. With no
  // default case in the switch, compilers can warn when a new enumerator has no case here.
  return QStringLiteral("Unknown error");
}

grpc::Status toStatus(BroadcastError error) {
  const std::string text = description(error).toStdString();
  switch (error) {
    case BroadcastError::authenticationFailed: return {grpc::StatusCode::PERMISSION_DENIED, text};
    case BroadcastError::channelNotFound: return {grpc::StatusCode::NOT_FOUND, text};
    case BroadcastError::channelNotShared: return {grpc::StatusCode::FAILED_PRECONDITION, text};
    case BroadcastError::serverUnavailable: return {grpc::StatusCode::UNAVAILABLE, text};
    case BroadcastError::tooManyConsumers: return {grpc::StatusCode::RESOURCE_EXHAUSTED, text};
    case BroadcastError::sendTimeout: return {grpc::StatusCode::DEADLINE_EXCEEDED, text};
  }
  // Such a value still ends the call with an error, with description()'s fallback as its message.
  return {grpc::StatusCode::UNKNOWN, text};
}

}  // namespace quorvel
