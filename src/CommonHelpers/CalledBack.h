#pragma once

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// Hands `initiate` a callback that may run on any thread, and resumes on `strand` once it ran,
// or after `bound` when it never does. Must be awaited on `strand`.
template <typename Strand>
boost::asio::awaitable<void> calledBack(Strand strand, std::function<void(std::function<void()>)> initiate,
                                        std::chrono::steady_clock::duration bound = std::chrono::steady_clock::duration::max()) {
  auto called = std::make_shared<boost::asio::steady_timer>(strand);
  if (bound == std::chrono::steady_clock::duration::max()) {
    called->expires_at(boost::asio::steady_timer::time_point::max());
  } else {
    called->expires_after(bound);
  }
  initiate([called, strand] { boost::asio::post(strand, [called] { called->cancel(); }); });
  // The cancel is queued on the strand, so it cannot come before this wait begins.
  boost::system::error_code ignored;
  co_await called->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

}  // namespace quorvel
