#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

// Dates the pieces of a record stream by when they were captured. A piece read promptly was
// captured its own length before it was read. One read late (the reading process was stopped,
// its loop held up) comes in a backlog that would all be dated at the moment of reading; so
// does one after the source paused, which was captured just now. Only the sound server can
// tell the two apart: a piece that does not follow on from the one before is dated by the
// server's count of what it has written of the stream since, which the source produced at
// the pace of the stream. A count asked for after the gap never spans a pause before it.
class RecordStreamClock {
 public:
  using Clock = std::chrono::steady_clock;
  // How much later than where the last piece ended a piece may be read and still be dated by
  // its reading: a loop is sometimes this late on a loaded machine.
  static constexpr std::chrono::milliseconds kLateness{100};

  struct Piece {
    std::uint64_t position = 0;  // bytes of the stream before it
    std::size_t bytes = 0;
    Clock::time_point readAt;
    // Bytes already received behind it when it was read: captured after it, so it ended at
    // least that long before its reading.
    std::size_t queuedAfter = 0;
  };

  explicit RecordStreamClock(double bytesPerSecond);

  // The next piece of the stream, holes included: they hold their place in it.
  Piece take(std::size_t bytes, Clock::time_point readAt, std::size_t queuedAfter = 0);
  // Whether `piece` comes where the piece dated last ended, give or take kLateness.
  bool followsOn(const Piece& piece) const;
  // When its first frame was captured, by when it was read and what was queued behind it.
  Clock::time_point dateByReading(const Piece& piece);
  // The same, by the server's count: `written` bytes of the stream in all at `at`. Never
  // after the piece was read, nor before the piece dated last ended.
  Clock::time_point dateByServer(const Piece& piece, std::int64_t written, Clock::time_point at);

 private:
  Clock::duration lengthOf(double bytes) const;
  // When the piece ended, by its reading.
  Clock::time_point endByReading(const Piece& piece) const;

  double bytesPerSecond_;
  std::uint64_t position_ = 0;
  std::optional<Clock::time_point> lastEnd_;
};

}  // namespace quorvel
