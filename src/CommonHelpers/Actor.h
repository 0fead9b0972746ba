#pragma once

#include "CommonHelpers/ActorRuntime.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <type_traits>
#include <utility>

namespace quorvel {

// Base of every actor: state is touched only by handlers running on strand().
// Public operations post onto the strand; results leave through postToMain or
// a completion the caller supplies.
class Actor {
 public:
  using Strand = ActorRuntime::Strand;

  explicit Actor(ActorRuntime& runtime) : strand_(runtime.makeStrand()) {}
  explicit Actor(Strand strand) : strand_(std::move(strand)) {}
  virtual ~Actor() = default;
  Actor(const Actor&) = delete;
  Actor& operator=(const Actor&) = delete;

  const Strand& strand() const { return strand_; }
  bool runningOnStrand() const { return strand_.running_in_this_thread(); }

 protected:
  template <typename F>
  void post(F&& fn) {
    boost::asio::post(strand_, std::forward<F>(fn));
  }

  // Starts a coroutine on the strand; its exceptions are swallowed by design
  // (coroutines report failures as values).
  template <typename T>
  void spawn(boost::asio::awaitable<T> task) {
    boost::asio::co_spawn(strand_, std::move(task), boost::asio::detached);
  }

  // Runs fn on the strand and waits for its result. Only for callers that are
  // not on the strand themselves (tests, shutdown paths); never from the main
  // thread in steady state. Once the runtime has stopped fn runs here: no
  // thread runs the strand any more.
  template <typename F>
  auto runSync(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (runningOnStrand() || ActorRuntime::stopped(strand_)) return fn();
    std::packaged_task<R()> task(std::forward<F>(fn));
    auto future = task.get_future();
    boost::asio::post(strand_, [&task] { task(); });
    return future.get();
  }

 private:
  Strand strand_;
};

}  // namespace quorvel
