#pragma once

#include "CommonHelpers/WatchdogClock.h"

#include <chrono>
#include <optional>

namespace quorvel {

// Tells a watchdog that the time since its previous check says nothing about what it watches:
// the check ran at least kJump later than it was due (this process was stopped or starved),
// or the machine slept at least kJump since the previous check. The watchdog then starts
// counting again from now instead of taking that time for silence.
class ClockJumpDetector {
 public:
  static constexpr std::chrono::milliseconds kJump{1000};

  // Whether a check that ran `lateness` after it was due is to start counting again. For a
  // watchdog on the boot-time clock, whose lateness already holds any sleep, this is the whole rule.
  static bool ranLate(std::chrono::nanoseconds lateness) { return lateness >= kJump; }

  // Counting starts at `now`; a sleep before it does not count.
  void start(const WatchdogClock::Reading& now) { slept_ = sleptBefore(now); }

  // A check due at `due` on the monotonic clock runs at `now`.
  bool jumped(const WatchdogClock::Reading& now, WatchdogClock::Monotonic::time_point due);

 private:
  static std::chrono::nanoseconds sleptBefore(const WatchdogClock::Reading& reading) {
    return reading.sinceBoot - reading.monotonic.time_since_epoch();
  }

  std::optional<std::chrono::nanoseconds> slept_;
};

}  // namespace quorvel
