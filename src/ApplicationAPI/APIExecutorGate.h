#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <mutex>

namespace quorvel {

// Lets any thread hand work to the server's event loops while they exist; once closed
// (before the loops are torn down) work handed in is dropped. Callers keep only this gate
// and weak references, never an executor, so nothing of the loops outlives them.
class APIExecutorGate {
 public:
  explicit APIExecutorGate(boost::asio::io_context& io) : io_(&io) {}

  template <typename Handler>
  bool post(Handler&& handler) {
    std::lock_guard lock(mutex_);
    if (!io_) return false;
    boost::asio::post(*io_, std::forward<Handler>(handler));
    return true;
  }

  // To an executor of the loops (a strand keeps the order of what one thread posts).
  template <typename Executor, typename Handler>
  bool post(const Executor& executor, Handler&& handler) {
    std::lock_guard lock(mutex_);
    if (!io_) return false;
    boost::asio::post(executor, std::forward<Handler>(handler));
    return true;
  }

  void close() {
    std::lock_guard lock(mutex_);
    io_ = nullptr;
  }

 private:
  std::mutex mutex_;
  boost::asio::io_context* io_;
};

}  // namespace quorvel
