#pragma once

#include "CommonHelpers/CallsInFlight.h"
#include "CommonHelpers/DetachedThreads.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// Work a library cannot interrupt (a model load), run on a thread of its own so that the side
// awaiting it can stop waiting: registered in `calls` while it runs, it completes with nothing
// once cancelled, and its thread then finishes alone and drops what it made. That thread, one
// of `threads`, is never joined, so the process may end while it still runs: the end of the
// process asks `threads` and then leaves without exit-time destructors. `calls` must be
// cancelled before the executor's runtime stops. Completes with nothing at once when `calls`
// is closed.
template <typename T>
boost::asio::awaitable<std::optional<T>> abandonableWork(CallsInFlight& calls, DetachedThreads& threads,
                                                         std::function<T()> work) {
  auto initiation = [&calls, &threads, work = std::move(work)](auto handler) mutable {
    using Handler = decltype(handler);
    struct Pending {
      std::mutex mutex;
      std::optional<Handler> handler;
      std::shared_ptr<CallsInFlight::Registration> registration;

      // Hands the result over once, on the awaiting side's executor.
      void complete(std::optional<T> result) {
        std::unique_lock lock(mutex);
        if (!handler) return;
        Handler taken = std::move(*handler);
        handler.reset();
        // Released after the hand-over has run, never here: a cancel runs with `calls` locked.
        auto held = std::move(registration);
        lock.unlock();
        auto executor = boost::asio::get_associated_executor(taken);
        boost::asio::post(executor, [taken = std::move(taken), result = std::move(result), held = std::move(held)]() mutable {
          std::move(taken)(std::move(result));
        });
      }
    };
    auto pending = std::make_shared<Pending>();
    pending->handler.emplace(std::move(handler));
    pending->registration = calls.add([weak = std::weak_ptr<Pending>(pending)] {
      if (auto held = weak.lock()) held->complete(std::nullopt);
    });
    if (!pending->registration) {
      pending->complete(std::nullopt);
      return;
    }
    threads.start([pending, work = std::move(work)] { pending->complete(work()); });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<T>)>(
      std::move(initiation), boost::asio::use_awaitable);
}

}  // namespace quorvel
