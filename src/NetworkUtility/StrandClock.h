#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkUtility/BootClock.h"

#include <functional>
#include <memory>

namespace quorvel {

// What a network actor reads the time from and runs its timers on. The program uses the
// boot-time clock (it counts while the machine sleeps) and Asio timers on the actor's strand;
// a test moves a clock by hand, so it drives time instead of waiting for it.
class StrandClock {
 public:
  // A wake-up armed on a clock. Destroying it on its strand cancels it, also from within its
  // own call.
  class Alarm {
   public:
    virtual ~Alarm() = default;
  };

  virtual ~StrandClock() = default;

  // Any thread.
  virtual BootClock::time_point now() const = 0;
  // Calls `fire` on `strand` once `at` has come (never from within this call).
  virtual std::unique_ptr<Alarm> arm(const ActorRuntime::Strand& strand, BootClock::time_point at,
                                     std::function<void()> fire) = 0;

  // The boot-time clock and Asio timers.
  static std::shared_ptr<StrandClock> system();
};

}  // namespace quorvel
