#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/MainThread.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>

namespace quorvel {

// Runs `work` on the Qt main thread and resumes on `strand` once it has run, so one
// channel's results reach the transcript one after the other. Must be awaited on `strand`.
inline boost::asio::awaitable<void> runOnMain(ActorRuntime::Strand strand, std::function<void()> work) {
  auto ran = std::make_shared<boost::asio::steady_timer>(strand, boost::asio::steady_timer::time_point::max());
  postToMain([work = std::move(work), ran, strand] {
    work();
    boost::asio::post(strand, [ran] { ran->cancel(); });
  });
  // The cancel is queued on the strand, so it cannot come before this wait begins.
  boost::system::error_code ignored;
  co_await ran->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

}  // namespace quorvel
