#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// What a capture reads the time from and wakes on, on the audio server's loop thread. The
// program uses that loop's own timers; a test moves a clock by hand, so a rule that waits for
// a pause is driven instead of timed. Loop thread only.
class CaptureLoopClock {
 public:
  using Clock = std::chrono::steady_clock;

  // A wake-up armed on a clock. Destroying it cancels it, also from within its own call.
  class Alarm {
   public:
    virtual ~Alarm() = default;
  };

  virtual ~CaptureLoopClock() = default;

  virtual Clock::time_point now() const = 0;
  // Calls `fire` once `at` has come, from the loop (never from within this call).
  virtual std::unique_ptr<Alarm> arm(Clock::time_point at, std::function<void()> fire) = 0;
};

}  // namespace quorvel
