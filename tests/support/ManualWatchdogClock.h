#pragma once

#include "CommonHelpers/WatchdogClock.h"
#include "support/TestSupport.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace quorvel::test {

// A watchdog clock moved by the test: time passes only when the test says so, the process
// can fall behind (both clocks jump) or the machine can sleep (only boot time moves). It
// counts its readings, so a test can wait for a watchdog's next check instead of for time.
class ManualWatchdogClock {
 public:
  ManualWatchdogClock() : state_(std::make_shared<State>()) {}

  WatchdogClock clock() const {
    return WatchdogClock([state = state_] {
      std::lock_guard lock(state->mutex);
      ++state->reads;
      return state->now;
    });
  }
  WatchdogClock::Reading now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
  }
  // Time passes while the machine is awake.
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(state_->mutex);
    state_->now.monotonic += by;
    state_->now.sinceBoot += by;
  }
  // The machine sleeps: the monotonic clock stands still.
  void sleep(std::chrono::nanoseconds by) {
    std::lock_guard lock(state_->mutex);
    state_->now.sinceBoot += by;
  }
  int reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
  }
  // Waits until the clock has been read `count` more times from now.
  bool waitForReads(int count = 1) const {
    const int target = reads() + count;
    return waitUntil([&] { return reads() >= target; });
  }

 private:
  struct State {
    std::mutex mutex;
    // Far from zero, with boot time ahead of monotonic time as on a machine that slept before.
    WatchdogClock::Reading now{WatchdogClock::Monotonic::time_point(std::chrono::hours(1)),
                               std::chrono::hours(2)};
    int reads = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::test
