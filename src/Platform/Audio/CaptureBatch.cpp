#include "Platform/Audio/CaptureBatch.h"

#include <utility>

namespace quorvel {

CaptureBatch::CaptureBatch(Deliver deliver) : deliver_(std::move(deliver)) {}

void CaptureBatch::setTarget(std::size_t bytes) {
  target_ = bytes;
  gathered_.reserve(bytes);
}

void CaptureBatch::add(std::span<const std::byte> piece, Clock::time_point captured) {
  if (gathered_.empty() && piece.size() >= target_) {
    deliver_(piece, captured);
    return;
  }
  if (gathered_.empty()) gatheredCaptured_ = captured;
  gathered_.insert(gathered_.end(), piece.begin(), piece.end());
  if (gathered_.size() >= target_) flush();
}

void CaptureBatch::flush() {
  if (gathered_.empty()) return;
  deliver_(gathered_, gatheredCaptured_);
  gathered_.clear();
}

}  // namespace quorvel
