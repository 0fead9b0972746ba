#pragma once

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace quorvel {

// Lets a bounded number of costly starts (speech helpers, model loads) run at once, so
// that a configuration with hundreds of channels starts them in batches instead of all
// together. Any thread.
class StartGate : public std::enable_shared_from_this<StartGate> {
 public:
  // Half the processors, at least two.
  static std::size_t defaultWidth();
  static std::shared_ptr<StartGate> create(std::size_t width = defaultWidth());

  // A place among the starting helpers; given back when it goes.
  class Slot {
   public:
    Slot() = default;
    explicit Slot(std::shared_ptr<StartGate> gate) : gate_(std::move(gate)) {}
    Slot(Slot&&) = default;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void release();

   private:
    std::shared_ptr<StartGate> gate_;
  };

  // Waits, on the caller's executor, for a free place; places are handed out in order.
  boost::asio::awaitable<Slot> acquire();

  std::size_t width() const { return width_; }

 private:
  explicit StartGate(std::size_t width) : width_(width), free_(width) {}
  void giveBack();

  const std::size_t width_;
  std::mutex mutex_;
  std::size_t free_;
  std::deque<std::shared_ptr<boost::asio::steady_timer>> waiting_;
};

}  // namespace quorvel
