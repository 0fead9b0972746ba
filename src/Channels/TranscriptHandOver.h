#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/CalledBack.h"
#include "CommonHelpers/MainThread.h"

#include <boost/asio/awaitable.hpp>

#include <functional>

namespace quorvel {

// Runs `work` on the Qt main thread and resumes on `strand` once it has run, so one
// channel's results reach the transcript one after the other. Must be awaited on `strand`.
inline boost::asio::awaitable<void> runOnMain(ActorRuntime::Strand strand, std::function<void()> work) {
  // Named before the co_await: a closure made inside one is destroyed twice by some compilers.
  std::function<void(std::function<void()>)> onMain = [work = std::move(work)](std::function<void()> ran) mutable {
    postToMain([work = std::move(work), ran = std::move(ran)] {
      work();
      ran();
    });
  };
  co_await calledBack(strand, std::move(onMain));
}

}  // namespace quorvel
