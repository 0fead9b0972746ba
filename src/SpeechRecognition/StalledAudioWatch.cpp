#include "SpeechRecognition/StalledAudioWatch.h"

#include "CommonHelpers/ClockJumpDetector.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>

namespace quorvel {

namespace asio = boost::asio;

struct StalledAudioWatch::State {
  State(const ActorRuntime::Strand& strand, std::function<void()> onStall, WatchdogClock clock)
      : timer(strand), onStall(std::move(onStall)), clock(std::move(clock)) {
    const auto now = this->clock.now();
    lastAudio = now.monotonic;
    jumps.start(now);
  }
  asio::steady_timer timer;
  std::function<void()> onStall;
  const WatchdogClock clock;
  ClockJumpDetector jumps;
  WatchdogClock::Monotonic::time_point lastAudio;
  bool reported = false;
  std::atomic<bool> stopped{false};

  static asio::awaitable<void> run(std::shared_ptr<State> self) {
    auto due = self->lastAudio + kCheckInterval;
    for (;;) {
      self->timer.expires_after(kCheckInterval);
      boost::system::error_code ec;
      co_await self->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (self->stopped) co_return;
      const auto now = self->clock.now();
      if (self->jumps.jumped(now, due)) self->lastAudio = now.monotonic;
      if (!self->reported && now.monotonic - self->lastAudio >= kLimit) {
        self->reported = true;
        self->onStall();
      }
      due = now.monotonic + kCheckInterval;
    }
  }
};

StalledAudioWatch::StalledAudioWatch(ActorRuntime::Strand strand, std::function<void()> onStall, WatchdogClock clock)
    : state_(std::make_shared<State>(strand, std::move(onStall), std::move(clock))) {
  asio::co_spawn(strand, State::run(state_), asio::detached);
}

StalledAudioWatch::~StalledAudioWatch() {
  state_->stopped = true;
  // A run dropped without stopping goes away off its strand; the timer is only touched there.
  asio::post(state_->timer.get_executor(), [state = state_] { state->timer.cancel(); });
}

void StalledAudioWatch::audioArrived() {
  state_->lastAudio = state_->clock.now().monotonic;
  state_->reported = false;
}

}  // namespace quorvel
