#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace quorvel {

// Gathers a record stream's pieces into buffers of at least a target size. A source
// runs at the lowest latency any of its clients asks for, so another program can
// make it deliver every few milliseconds; handing on each piece would wake every
// stage after the capture that often. Not thread-safe: the capture's loop owns it.
class CaptureBatch {
 public:
  using Deliver = std::function<void(std::span<const std::byte>)>;

  // `targetBytes` 0: every piece is handed on as it comes.
  explicit CaptureBatch(std::size_t targetBytes = 0);
  void setTarget(std::size_t bytes);

  // Hands `piece` on, on its own when nothing is gathered and it is big enough,
  // else once what is gathered reaches the target.
  void add(std::span<const std::byte> piece, const Deliver& deliver);
  // Hands on what is gathered, however little.
  void flush(const Deliver& deliver);
  void clear() { gathered_.clear(); }
  bool holdsData() const { return !gathered_.empty(); }

 private:
  std::size_t target_;
  std::vector<std::byte> gathered_;
};

}  // namespace quorvel
