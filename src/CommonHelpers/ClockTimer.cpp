/*
 * Arms one clock alarm per interval; a repeating timer arms the next before its callback runs, so
 * the callback can stop it.
 */
#include "CommonHelpers/ClockTimer.h"

namespace quorvel {

ClockTimer::ClockTimer(std::function<void()> timeout, MainThreadClock& clock)
    : timeout_(std::move(timeout)), clock_(&clock) {}

ClockTimer::~ClockTimer() = default;

void ClockTimer::setClock(MainThreadClock& clock) {
  clock_ = &clock;
  if (isActive()) start();
}

void ClockTimer::start() {
  alarm_.reset();
  alarm_ = clock_->arm(interval_, [this] { fired(); });
}

void ClockTimer::start(std::chrono::milliseconds interval) {
  interval_ = interval;
  start();
}

void ClockTimer::stop() { alarm_.reset(); }

void ClockTimer::fired() {
  // Emptying alarm_ makes a single-shot timer read as inactive inside its own callback.
  spent_ = std::move(alarm_);
  if (!singleShot_) start();
  // A copy: the call may destroy this timer.
  const auto timeout = timeout_;
  timeout();
}

}  // namespace quorvel
