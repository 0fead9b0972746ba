#pragma once

#include <chrono>
#include <functional>

namespace quorvel {

// What a watchdog reads the time from. Injectable, so tests move time instead of waiting
// for it. Each reading gives both system clocks: the monotonic one, which stands still while
// the machine sleeps (and which the Asio and std timers wait on), and the boot-time one, which
// keeps counting then; the gap between them grows by exactly the time slept.
class WatchdogClock {
 public:
  using Monotonic = std::chrono::steady_clock;

  struct Reading {
    Monotonic::time_point monotonic;
    std::chrono::nanoseconds sinceBoot{0};  // CLOCK_BOOTTIME
  };

  WatchdogClock();  // the system clocks
  explicit WatchdogClock(std::function<Reading()> read) : read_(std::move(read)) {}

  Reading now() const { return read_(); }

  static Reading system();

 private:
  std::function<Reading()> read_;
};

}  // namespace quorvel
