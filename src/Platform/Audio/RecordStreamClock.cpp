/*
 * Turns byte positions in a stream into capture times. take() numbers the pieces, followsOn()
 * compares a piece's reading with lastEnd_, and either dating method then moves lastEnd_ on, so
 * pieces have to be dated in the order they were taken.
 */
#include "Platform/Audio/RecordStreamClock.h"

#include <algorithm>

namespace quorvel {

RecordStreamClock::RecordStreamClock(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

RecordStreamClock::Clock::duration RecordStreamClock::lengthOf(double bytes) const {
  // Written as a negation so that a NaN rate also gives zero length.
  if (!(bytesPerSecond_ > 0)) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / bytesPerSecond_));
}

RecordStreamClock::Piece RecordStreamClock::take(std::size_t bytes, Clock::time_point readAt, std::size_t queuedAfter) {
  const Piece piece{position_, bytes, readAt, queuedAfter};
  position_ += bytes;
  return piece;
}

RecordStreamClock::Clock::time_point RecordStreamClock::endByReading(const Piece& piece) const {
  return piece.readAt - lengthOf(static_cast<double>(piece.queuedAfter));
}

bool RecordStreamClock::followsOn(const Piece& piece) const {
  return !lastEnd_ || endByReading(piece) - lengthOf(static_cast<double>(piece.bytes)) <= *lastEnd_ + kLateness;
}

RecordStreamClock::Clock::time_point RecordStreamClock::dateByReading(const Piece& piece) {
  lastEnd_ = endByReading(piece);
  return *lastEnd_ - lengthOf(static_cast<double>(piece.bytes));
}

RecordStreamClock::Clock::time_point RecordStreamClock::dateByServer(const Piece& piece, std::int64_t written,
                                                                     Clock::time_point at) {
  const auto length = lengthOf(static_cast<double>(piece.bytes));
  // At 96000 bytes per second, a piece at position 48000 with 144000 written began 96000 bytes, or
  // one second, before `at`.
  auto captured = at - lengthOf(static_cast<double>(written) - static_cast<double>(piece.position));
  captured = std::min(captured, endByReading(piece) - length);
  if (lastEnd_) captured = std::max(captured, *lastEnd_);
  lastEnd_ = captured + length;
  return captured;
}

}  // namespace quorvel
