/*
 * Limits concurrent starts with a count of free places and a first-come queue. acquire() takes a
 * free place or parks the coroutine on a timer set to the end of time. A Slot that goes away calls
 * giveBack(), which passes its place to the front waiter, or adds it to free_ when nobody waits.
 * The mutex guards the count and the queue and is let go before the wait.
 */
#include "CommonHelpers/StartGate.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <thread>

namespace quorvel {

namespace asio = boost::asio;

std::size_t StartGate::defaultWidth() {
  // hardware_concurrency() may return 0 when the number is unknown, which also gives 2; 16
  // processors give 8.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency() / 2);
}

std::shared_ptr<StartGate> StartGate::create(std::size_t width) {
  // A width of 0 would leave acquire() waiting with no place to be given back.
  return std::shared_ptr<StartGate>(new StartGate(std::max<std::size_t>(1, width)));
}

StartGate::Slot& StartGate::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // The place held so far goes back first; overwriting gate_ alone would lose it.
    release();
    gate_ = std::move(other.gate_);
  }
  return *this;
}

void StartGate::Slot::release() {
  // Moving gate_ out empties the slot, so a second release(), or the destructor after one, gives
  // nothing back twice.
  if (auto gate = std::move(gate_)) gate->giveBack();
}

asio::awaitable<StartGate::Slot> StartGate::acquire() {
  const auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<asio::steady_timer> turn;
  {
    std::lock_guard lock(mutex_);
    if (free_ > 0 && waiting_.empty()) {
      --free_;
      co_return Slot(shared_from_this());
    }
    turn = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    waiting_.push_back(turn);
  }
  // giveBack() hands the place over by making the timer due, before or during the wait.
  boost::system::error_code ignored;
  co_await turn->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return Slot(shared_from_this());
}

void StartGate::giveBack() {
  std::shared_ptr<asio::steady_timer> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    // free_ stays unchanged: the place goes straight to this waiter, so a newcomer cannot take it
    // in between.
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  // On the waiter's own executor: a timer is not to be touched from two threads at once.
  asio::post(next->get_executor(), [next] { next->expires_at(asio::steady_timer::time_point::min()); });
}

}  // namespace quorvel
