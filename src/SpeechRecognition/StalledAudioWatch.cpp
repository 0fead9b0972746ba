/*
 * Wakes at a fixed interval and compares the time since the last audio with two limits, one for a
 * stall and one for a dead input. run() and audioArrived() share State without a lock because both
 * stay on the run's strand; stopped is atomic because the destructor may run elsewhere. The loop
 * owns a reference to State, so State outlives the watch until the loop ends.
 */
#include "SpeechRecognition/StalledAudioWatch.h"

#include "CommonHelpers/ClockJumpDetector.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <utility>

namespace quorvel {

namespace asio = boost::asio;

struct StalledAudioWatch::State {
  State(const ActorRuntime::Strand& strand, std::function<void()> onStall, WatchdogClock clock,
        std::function<void(bool)> onInput)
      : timer(strand), onStall(std::move(onStall)), onInput(std::move(onInput)), clock(std::move(clock)) {
    // this-> is needed: the parameter of the same name has already been moved from.
    const auto now = this->clock.now();
    lastAudio = now.monotonic;
    jumps.start(now);
  }
  asio::steady_timer timer;
  std::function<void()> onStall;
  std::function<void(bool)> onInput;
  const WatchdogClock clock;
  ClockJumpDetector jumps;
  WatchdogClock::Monotonic::time_point lastAudio;
  bool reported = false;
  bool dead = false;
  std::atomic<bool> stopped{false};

  static asio::awaitable<void> run(std::shared_ptr<State> self) {
    auto due = self->lastAudio + kCheckInterval;
    for (;;) {
      self->timer.expires_after(kCheckInterval);
      boost::system::error_code ec;
      co_await self->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      // The flag decides, not ec: a cancel that comes after the timer has expired leaves ec clear.
      if (self->stopped) co_return;
      const auto now = self->clock.now();
      // After a jump both limits count afresh from now, so the gap is not taken for silence.
      if (self->jumps.jumped(now, due)) self->lastAudio = now.monotonic;
      // With checks 200 ms apart, a stall is normally reported between 1000 and about 1200 ms
      // after the last audio.
      if (!self->reported && now.monotonic - self->lastAudio >= kLimit) {
        self->reported = true;
        self->onStall();
      }
      if (!self->dead && now.monotonic - self->lastAudio >= kNoInputLimit) {
        self->dead = true;
        if (self->onInput) self->onInput(false);
      }
      // Counted from this check rather than from the previous due time, so lateness does not add
      // up.
      due = now.monotonic + kCheckInterval;
    }
  }
};

StalledAudioWatch::StalledAudioWatch(ActorRuntime::Strand strand, std::function<void()> onStall, WatchdogClock clock,
                                     std::function<void(bool)> onInput)
    : state_(std::make_shared<State>(strand, std::move(onStall), std::move(clock), std::move(onInput))) {
  asio::co_spawn(strand, State::run(state_), asio::detached);
}

StalledAudioWatch::~StalledAudioWatch() {
  // Set before the cancel is posted, so the woken loop sees it and returns.
  state_->stopped = true;
  // A run dropped without stopping goes away off its strand; the timer is only touched there.
  asio::post(state_->timer.get_executor(), [state = state_] { state->timer.cancel(); });
}

void StalledAudioWatch::audioArrived() {
  state_->lastAudio = state_->clock.now().monotonic;
  state_->reported = false;
  // The exchange makes onInput(true) run once per recovery, and only after the input was declared
  // dead.
  if (std::exchange(state_->dead, false) && state_->onInput) state_->onInput(true);
}

}  // namespace quorvel
