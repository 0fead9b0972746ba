#pragma once

#include "NetworkBroadcast/ArrivalsEvent.h"

#include <grpcpp/alarm.h>

#include <atomic>

namespace grpc {
class CompletionQueue;
}

namespace quorvel {

// Takes the thread waiting on a completion queue out of its wait at once, by an event of no
// other meaning. At most one is under way: a kick asked for while one is pending is the same.
class ArrivalsKick final : public ArrivalsEvent {
 public:
  // Any thread, while the queue is not shut down.
  void set(grpc::CompletionQueue* queue);
  // The waiting thread took the kick.
  void completed(bool ok) override;

 private:
  grpc::Alarm alarm_;
  std::atomic<bool> pending_{false};
};

}  // namespace quorvel
