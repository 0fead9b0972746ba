/*
 * Joins small pieces into one block and hands it on when it reaches the target or when adding has
 * paused. One alarm serves a whole batch: further pieces only move lastAdded_, and an alarm that
 * fires too early arms the next.
 */
#include "Platform/Audio/CaptureBatch.h"

#include <utility>

namespace quorvel {

CaptureBatch::CaptureBatch(Deliver deliver, CaptureLoopClock& clock) : deliver_(std::move(deliver)), clock_(clock) {}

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
  if (gathered_.size() >= target_) {
    flush();
    return;
  }
  lastAdded_ = clock_.now();
  if (!flushAlarm_) flushAlarm_ = clock_.arm(lastAdded_ + kFlushAfter, [this] { flushIfQuiet(); });
}

void CaptureBatch::flushIfQuiet() {
  // The alarm is in its own call: it goes once the call is over.
  const auto spent = std::move(flushAlarm_);
  // With pieces at 0 and 30 ms, the alarm set for 50 finds the batch due at 80 and waits again.
  const auto due = lastAdded_ + kFlushAfter;
  if (clock_.now() < due) {
    flushAlarm_ = clock_.arm(due, [this] { flushIfQuiet(); });
    return;
  }
  flush();
}

void CaptureBatch::flush() {
  flushAlarm_.reset();
  if (gathered_.empty()) return;
  deliver_(gathered_, gatheredCaptured_);
  // Ends the view that deliver_ was given.
  gathered_.clear();
}

void CaptureBatch::clear() {
  flushAlarm_.reset();
  gathered_.clear();
}

}  // namespace quorvel
