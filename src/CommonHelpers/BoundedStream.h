#pragma once

#include "CommonHelpers/UniqueFunction.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

// A multi-producer, single-consumer stream that keeps only the newest
// `capacity` elements: when full, a push drops the oldest. With a `droppable` rule, only
// elements it allows are dropped (the oldest of those first); the others are kept even past
// the capacity, so a reader that falls behind loses nothing that matters. Producers finish it,
// optionally with an error; the consumer drains what is left and then sees the
// end. Safe to use from any thread.
//
// Asynchronous consumption: asyncNext(token) completes with
//   (error_code{}, value)         for an element,
//   (error_code{}, std::nullopt)  at the end (see error()),
//   (operation_aborted, nullopt)  when cancelWaiting() is called while waiting.
template <typename T, typename Error = std::string>
class BoundedStream {
 public:
  using Completion = void(boost::system::error_code, std::optional<T>);

  using Droppable = std::function<bool(const T&)>;

  explicit BoundedStream(std::size_t capacity, Droppable droppable = {})
      : capacity_(capacity), droppable_(std::move(droppable)) {}
  BoundedStream(const BoundedStream&) = delete;
  BoundedStream& operator=(const BoundedStream&) = delete;
  ~BoundedStream() { cancelWaiting(); }

  // Returns false when the stream has already finished (the value is discarded).
  bool push(T value) {
    Waiter waiter;
    {
      std::lock_guard lock(mutex_);
      if (finished_) return false;
      if (waiter_) {
        waiter = std::move(waiter_);
        waiter_ = Waiter();
      } else {
        if (buffer_.size() >= capacity_ && !makeRoom()) {
          if (!droppable_ || droppable_(value)) {
            ++dropped_;
            return true;
          }
        }
        buffer_.push_back(std::move(value));
        changed_.notify_one();
        return true;
      }
    }
    waiter(boost::system::error_code{}, std::optional<T>(std::move(value)));
    return true;
  }

  // Ends the stream. Later pushes are ignored; the first finish wins.
  void finish(std::optional<Error> error = std::nullopt) {
    Waiter waiter;
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
      error_ = std::move(error);
      if (buffer_.empty() && waiter_) {
        waiter = std::move(waiter_);
        waiter_ = Waiter();
      }
      changed_.notify_all();
    }
    if (waiter) waiter(boost::system::error_code{}, std::nullopt);
  }

  template <typename CompletionToken>
  auto asyncNext(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, Completion>(
        [this](auto handler) {
          auto executor = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          Waiter waiter = [handler = std::move(handler), executor](boost::system::error_code ec,
                                                                   std::optional<T> value) mutable {
            boost::asio::post(executor, [handler = std::move(handler), ec, value = std::move(value)]() mutable {
              handler(ec, std::move(value));
            });
          };
          std::optional<T> ready;
          bool ended = false;
          {
            std::lock_guard lock(mutex_);
            if (!buffer_.empty()) {
              ready = std::move(buffer_.front());
              buffer_.pop_front();
            } else if (finished_) {
              ended = true;
            } else {
              if (waiter_) {
                // A second concurrent consumer is a programming error; refuse it rather than lose the first.
                waiter(boost::asio::error::operation_not_supported, std::nullopt);
                return;
              }
              waiter_ = std::move(waiter);
              return;
            }
          }
          if (ready) {
            waiter(boost::system::error_code{}, std::move(ready));
          } else if (ended) {
            waiter(boost::system::error_code{}, std::nullopt);
          }
        },
        token);
  }

  // Completes a pending asyncNext with operation_aborted; the stream stays usable.
  void cancelWaiting() {
    Waiter waiter;
    {
      std::lock_guard lock(mutex_);
      if (!waiter_) return;
      waiter = std::move(waiter_);
      waiter_ = Waiter();
    }
    waiter(boost::asio::error::operation_aborted, std::nullopt);
  }

  std::optional<T> tryNext() {
    std::lock_guard lock(mutex_);
    if (buffer_.empty()) return std::nullopt;
    T value = std::move(buffer_.front());
    buffer_.pop_front();
    return value;
  }

  // Blocking consumption for plain threads: nullopt on timeout or at the end.
  std::optional<T> waitNext(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return !buffer_.empty() || finished_; });
    if (buffer_.empty()) return std::nullopt;
    T value = std::move(buffer_.front());
    buffer_.pop_front();
    return value;
  }

  bool isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  // True once finished and drained: nothing more will come.
  bool atEnd() const {
    std::lock_guard lock(mutex_);
    return finished_ && buffer_.empty();
  }
  std::optional<Error> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
  }
  std::size_t droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }
  std::size_t capacity() const { return capacity_; }

 private:
  using Waiter = UniqueFunction<void(boost::system::error_code, std::optional<T>)>;

  // Drops the oldest element that may go; false when none may.
  bool makeRoom() {
    const auto first = droppable_ ? std::find_if(buffer_.begin(), buffer_.end(), droppable_) : buffer_.begin();
    if (first == buffer_.end()) return false;
    buffer_.erase(first);
    ++dropped_;
    return true;
  }

  const std::size_t capacity_;
  const Droppable droppable_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> buffer_;
  Waiter waiter_;
  bool finished_ = false;
  std::optional<Error> error_;
  std::size_t dropped_ = 0;
};

}  // namespace quorvel
