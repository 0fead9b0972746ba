/*
 * Implements the system clock for actors: time from BootClock, and alarms backed by Asio timers.
 * Arming an alarm starts one wait at once. The alarm and the wait's handler share the State, so
 * the handler may still run after the alarm object is gone; the flag then stops it from calling
 * `fire`.
 */
#include "NetworkUtility/StrandClock.h"

#include <boost/asio/basic_waitable_timer.hpp>

#include <atomic>

namespace quorvel {

namespace {

class AsioAlarm final : public StrandClock::Alarm {
 public:
  AsioAlarm(const ActorRuntime::Strand& strand, BootClock::time_point at, std::function<void()> fire)
      : state_(std::make_shared<State>(strand, std::move(fire))) {
    state_->timer.expires_at(at);
    // Asio does not run the handler from within async_wait, even when `at` has already passed,
    // which keeps the promise arm() makes.
    state_->timer.async_wait([state = state_](const boost::system::error_code& error) {
      // A wait that had already ended when the alarm was dropped still completes.
      if (error || state->cancelled) return;
      auto fire = std::move(state->fire);  // the call may drop the alarm
      fire();
    });
  }
  ~AsioAlarm() override {
    state_->cancelled = true;
    state_->timer.cancel();
  }

 private:
  struct State {
    State(const ActorRuntime::Strand& strand, std::function<void()> fire) : timer(strand), fire(std::move(fire)) {}
    boost::asio::basic_waitable_timer<BootClock> timer;
    std::function<void()> fire;
    std::atomic<bool> cancelled{false};
  };
  std::shared_ptr<State> state_;
};

class SystemStrandClock final : public StrandClock {
 public:
  BootClock::time_point now() const override { return BootClock::now(); }
  std::unique_ptr<Alarm> arm(const ActorRuntime::Strand& strand, BootClock::time_point at,
                             std::function<void()> fire) override {
    return std::make_unique<AsioAlarm>(strand, at, std::move(fire));
  }
};

}  // namespace

std::shared_ptr<StrandClock> StrandClock::system() {
  // The clock holds no state of its own, so one instance can serve all strands.
  static const auto clock = std::make_shared<SystemStrandClock>();
  return clock;
}

}  // namespace quorvel
