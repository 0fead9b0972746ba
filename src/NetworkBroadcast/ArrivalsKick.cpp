#include "NetworkBroadcast/ArrivalsKick.h"

#include <grpcpp/completion_queue.h>

#include <chrono>

namespace quorvel {

void ArrivalsKick::set(grpc::CompletionQueue* queue) {
  if (pending_.exchange(true)) return;
  // A time already past: the alarm fires from here, and the queue wakes its waiter.
  alarm_.Set(queue, std::chrono::system_clock::time_point(), static_cast<ArrivalsEvent*>(this));
}

void ArrivalsKick::completed(bool) { pending_ = false; }

}  // namespace quorvel
