#include "Platform/Audio/CaptureBatch.h"

namespace quorvel {

CaptureBatch::CaptureBatch(std::size_t targetBytes) : target_(targetBytes) {}

void CaptureBatch::setTarget(std::size_t bytes) {
  target_ = bytes;
  gathered_.reserve(bytes);
}

void CaptureBatch::add(std::span<const std::byte> piece, const Deliver& deliver) {
  if (gathered_.empty() && piece.size() >= target_) {
    deliver(piece);
    return;
  }
  gathered_.insert(gathered_.end(), piece.begin(), piece.end());
  if (gathered_.size() >= target_) flush(deliver);
}

void CaptureBatch::flush(const Deliver& deliver) {
  if (gathered_.empty()) return;
  deliver(gathered_);
  gathered_.clear();
}

}  // namespace quorvel
