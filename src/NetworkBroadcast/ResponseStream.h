#pragma once

#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

#include <functional>

namespace quorvel {

// The sending end of one subscriber's StreamTranscript call. Messages go out one at a
// time in the order they were queued. Thread-safe; completions run on any thread.
class ResponseStream {
 public:
  using Completion = std::function<void(bool written)>;

  virtual ~ResponseStream() = default;

  // Queues one serialised StreamResponse; `done` (if any) learns whether it was written. Once
  // the call has ended, or when the subscriber lags too far behind, it fails at once. The
  // bytes are shared, not copied, so one message serialised once can go to every subscriber.
  virtual void send(grpc::ByteBuffer message, Completion done = {}) = 0;
  // Serialises `message` and queues it.
  void send(const sharing::StreamResponse& message, Completion done = {});
  // Ends the call with `status` after the messages already queued.
  virtual void close(grpc::Status status) = 0;

  static grpc::ByteBuffer serialize(const sharing::StreamResponse& message);
};

}  // namespace quorvel
