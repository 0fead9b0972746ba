#include "NetworkBroadcast/GrpcProcessSettings.h"

#include <absl/synchronization/mutex.h>

#include <mutex>

namespace quorvel {

void GrpcProcessSettings::apply() {
  static std::once_flag applied;
  std::call_once(applied, [] {
    // Debian builds abseil with its debug checks: every lock gRPC takes would also be
    // entered in one process-wide lock graph, a search for deadlocks costing the publisher
    // about a twentieth of its time.
    absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  });
}

}  // namespace quorvel
