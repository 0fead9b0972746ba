#pragma once

#include <chrono>
#include <ctime>

namespace quorvel {

// A clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), for
// timers whose duration is meant in real elapsed time.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

}  // namespace quorvel
