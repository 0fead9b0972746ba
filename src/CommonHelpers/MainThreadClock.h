#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// What a main-thread object reads the date from and runs its timers on. The application uses
// the system's date and the event loop's timers; a test hands the object a clock it moves by
// hand, so it drives time instead of waiting for it. Main thread only.
class MainThreadClock {
 public:
  // A wake-up armed on a clock. Destroying it cancels it, also from within its own call.
  class Alarm {
   public:
    virtual ~Alarm() = default;
  };

  virtual ~MainThreadClock() = default;

  // The date now, in UTC.
  virtual QDateTime now() const = 0;
  // Calls `fire` once `delay` has passed, from the event loop (never from within this call).
  virtual std::unique_ptr<Alarm> arm(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

  // The system's date and the event loop's timers.
  static MainThreadClock& system();
};

}  // namespace quorvel
