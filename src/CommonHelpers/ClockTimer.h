#pragma once

#include "CommonHelpers/MainThreadClock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// A main-thread object's timer on a MainThreadClock, in the manner of a QTimer: single-shot or
// repeating, and start() while it runs starts its interval over (a debounce). `timeout` runs
// from the event loop; it may start, stop or destroy the timer. Main thread only.
class ClockTimer {
 public:
  explicit ClockTimer(std::function<void()> timeout, MainThreadClock& clock = MainThreadClock::system());
  ~ClockTimer();
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;

  // A running timer starts its interval over on the new clock.
  void setClock(MainThreadClock& clock);
  void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
  std::chrono::milliseconds interval() const { return interval_; }
  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }

  void start();
  void start(std::chrono::milliseconds interval);
  void stop();
  bool isActive() const { return alarm_ != nullptr; }

 private:
  void fired();

  std::function<void()> timeout_;
  MainThreadClock* clock_;
  std::chrono::milliseconds interval_{0};
  bool singleShot_ = false;
  std::unique_ptr<MainThreadClock::Alarm> alarm_;
  // The alarm whose call is under way, kept until that call is over.
  std::unique_ptr<MainThreadClock::Alarm> spent_;
};

}  // namespace quorvel
