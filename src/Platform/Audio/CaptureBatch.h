#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace quorvel {

// Gathers a record stream's pieces into buffers of at least a target size. A source
// runs at the lowest latency any of its clients asks for, so another program can
// make it deliver every few milliseconds; handing on each piece would wake every
// stage after the capture that often. A batch is dated by its first piece, so pieces
// that do not follow on in time are not to be gathered with what came before (flush()
// first). Not thread-safe: the capture's loop owns it.
class CaptureBatch {
 public:
  using Clock = std::chrono::steady_clock;
  // The bytes, and when their first frame was captured.
  using Deliver = std::function<void(std::span<const std::byte>, Clock::time_point)>;

  // Until a target is set, every piece is handed on as it comes.
  explicit CaptureBatch(Deliver deliver);
  void setTarget(std::size_t bytes);

  // Hands `piece` on, on its own when nothing is gathered and it is big enough,
  // else once what is gathered reaches the target.
  void add(std::span<const std::byte> piece, Clock::time_point captured);
  // Hands on what is gathered, however little.
  void flush();
  void clear() { gathered_.clear(); }
  bool holdsData() const { return !gathered_.empty(); }

 private:
  Deliver deliver_;
  std::size_t target_ = 0;
  std::vector<std::byte> gathered_;
  Clock::time_point gatheredCaptured_{};
};

}  // namespace quorvel
