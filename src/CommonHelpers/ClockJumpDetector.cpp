/*
 * Detects sleep as growth in boot time minus monotonic time since the previous check, then adds
 * the lateness test.
 */
#include "CommonHelpers/ClockJumpDetector.h"

namespace quorvel {

bool ClockJumpDetector::jumped(const WatchdogClock::Reading& now, WatchdogClock::Monotonic::time_point due) {
  const auto slept = sleptBefore(now);
  const bool machineSlept = slept_ && slept - *slept_ >= kJump;
  slept_ = slept;
  return machineSlept || ranLate(now.monotonic - due);
}

}  // namespace quorvel
