#pragma once

#include <QString>

#include <grpcpp/support/status.h>

namespace quorvel {

// Why the publishing side refused or lost a subscriber.
enum class BroadcastError {
  authenticationFailed,
  channelNotFound,
  channelNotShared,
  serverUnavailable,
  tooManyConsumers,
  sendTimeout,
};

QString description(BroadcastError error);

// The status a refused StreamTranscript call ends with.
grpc::Status toStatus(BroadcastError error);

}  // namespace quorvel
