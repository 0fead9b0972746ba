#include "Platform/Audio/CaptureBatch.h"

#include <utility>

namespace quorvel {

CaptureBatch::CaptureBatch(Deliver deliver) : deliver_(std::move(deliver)) {}

void CaptureBatch::setTarget(std::size_t bytes) {
  target_ = bytes;
  gathered_.reserve(bytes);
}

void CaptureBatch::add(std::span<const std::byte> piece) {
  if (gathered_.empty() && piece.size() >= target_) {
    deliver_(piece);
    return;
  }
  gathered_.insert(gathered_.end(), piece.begin(), piece.end());
  if (gathered_.size() >= target_) flush();
}

void CaptureBatch::flush() {
  if (gathered_.empty()) return;
  deliver_(gathered_);
  gathered_.clear();
}

}  // namespace quorvel
