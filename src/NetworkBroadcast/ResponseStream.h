#pragma once

#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/support/status.h>

#include <functional>

namespace quorvel {

// The sending end of one subscriber's StreamTranscript call. Messages go out one at a
// time in the order they were queued. Thread-safe; completions run on any thread.
class ResponseStream {
 public:
  using Completion = std::function<void(bool written)>;

  virtual ~ResponseStream() = default;

  // Queues one message; `done` (if any) learns whether it was written. Once the call has
  // ended, or when the subscriber lags too far behind, it fails at once.
  virtual void send(sharing::StreamResponse message, Completion done = {}) = 0;
  // Ends the call with `status` after the messages already queued.
  virtual void close(grpc::Status status) = 0;
};

}  // namespace quorvel
