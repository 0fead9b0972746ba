#include "SpeechRecognition/StalledAudioWatch.h"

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
  State(const ActorRuntime::Strand& strand, std::function<void()> onStall)
      : timer(strand), onStall(std::move(onStall)) {}
  asio::steady_timer timer;
  std::function<void()> onStall;
  Clock::time_point lastAudio = Clock::now();
  bool reported = false;
  std::atomic<bool> stopped{false};

  static asio::awaitable<void> run(std::shared_ptr<State> self) {
    for (;;) {
      self->timer.expires_after(kCheckInterval);
      boost::system::error_code ec;
      co_await self->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (self->stopped) co_return;
      // A check this late means the process was not running (stopped, starved): the audio
      // it missed meanwhile is waiting to be read, not missing.
      if (Clock::now() - self->timer.expiry() >= kLimit) self->lastAudio = Clock::now();
      if (!self->reported && Clock::now() - self->lastAudio >= kLimit) {
        self->reported = true;
        self->onStall();
      }
    }
  }
};

StalledAudioWatch::StalledAudioWatch(ActorRuntime::Strand strand, std::function<void()> onStall)
    : state_(std::make_shared<State>(strand, std::move(onStall))) {
  asio::co_spawn(strand, State::run(state_), asio::detached);
}

StalledAudioWatch::~StalledAudioWatch() {
  state_->stopped = true;
  // A run dropped without stopping goes away off its strand; the timer is only touched there.
  asio::post(state_->timer.get_executor(), [state = state_] { state->timer.cancel(); });
}

void StalledAudioWatch::audioArrived() {
  state_->lastAudio = Clock::now();
  state_->reported = false;
}

}  // namespace quorvel
