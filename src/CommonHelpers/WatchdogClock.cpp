/*
 * Reads the steady and the boot-time clock one after the other, as the default source of a
 * WatchdogClock's readings.
 */
#include "CommonHelpers/WatchdogClock.h"

#include <ctime>

namespace quorvel {

WatchdogClock::WatchdogClock() : read_(&WatchdogClock::system) {}

WatchdogClock::Reading WatchdogClock::system() {
  timespec boot{};
  ::clock_gettime(CLOCK_BOOTTIME, &boot);
  return Reading{Monotonic::now(), std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec)};
}

}  // namespace quorvel
