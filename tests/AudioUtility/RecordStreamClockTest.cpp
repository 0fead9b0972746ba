#include "Platform/Audio/RecordStreamClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = RecordStreamClock::Clock;

// A stream of 1000 bytes a second: a byte is a millisecond. Its source runs from 1 s on the
// clock, so byte n was captured at 1000 + n ms.
constexpr double kBytesPerSecond = 1000;
Clock::time_point ms(long long at) { return Clock::time_point(std::chrono::milliseconds(at)); }
long long msOf(Clock::time_point at) { return std::chrono::round<std::chrono::milliseconds>(at.time_since_epoch()).count(); }

// What the session does with a piece: dated by its reading when it follows on.
long long readPromptly(RecordStreamClock& clock, std::size_t bytes, long long readAt) {
  const auto piece = clock.take(bytes, ms(readAt));
  EXPECT_TRUE(clock.followsOn(piece)) << "piece read at " << readAt;
  return msOf(clock.dateByReading(piece));
}

TEST(RecordStreamClock, PiecesReadPromptlyAreDatedTheirLengthBeforeTheirReading) {
  RecordStreamClock clock(kBytesPerSecond);
  EXPECT_EQ(readPromptly(clock, 40, 1040), 1000);
  EXPECT_EQ(readPromptly(clock, 40, 1080), 1040);
  // A loop a little late on a loaded machine: still its reading.
  EXPECT_EQ(readPromptly(clock, 40, 1180), 1140);
  EXPECT_EQ(readPromptly(clock, 40, 1200), 1160);
}

// The reader stopped from 1040 to 2000 while the source went on: the backlog comes at once
// and is dated by the server's count, as it was captured; reading promptly again follows on.
TEST(RecordStreamClock, ABacklogReadLateIsDatedByTheServersCount) {
  RecordStreamClock clock(kBytesPerSecond);
  EXPECT_EQ(readPromptly(clock, 40, 1040), 1000);
  std::vector<RecordStreamClock::Piece> backlog;
  for (int i = 0; i < 24; ++i) backlog.push_back(clock.take(40, ms(2000) + i * 10us));
  EXPECT_FALSE(clock.followsOn(backlog.front()));
  // Answered at 2001 ms: the source had written 1001 bytes.
  for (std::size_t i = 0; i < backlog.size(); ++i) {
    EXPECT_EQ(msOf(clock.dateByServer(backlog[i], 1001, ms(2001))), 1040 + 40 * static_cast<long long>(i)) << i;
  }
  EXPECT_EQ(readPromptly(clock, 40, 2040), 2000);
}

// A backlog already received (a reader that started late or was held up) is read piece by
// piece in one go: it ends at its reading, so its first piece was captured before all that
// is queued behind it, and the pieces follow on one from another.
TEST(RecordStreamClock, ABacklogReadInOneGoIsDatedBackFromItsEnd) {
  RecordStreamClock clock(kBytesPerSecond);
  // 400 bytes queued at 1400: captured from 1000 on.
  for (long long i = 0; i < 10; ++i) {
    const auto piece = clock.take(40, ms(1400), static_cast<std::size_t>(400 - 40 * (i + 1)));
    EXPECT_TRUE(clock.followsOn(piece)) << i;
    EXPECT_EQ(msOf(clock.dateByReading(piece)), 1000 + 40 * i) << i;
  }
  EXPECT_EQ(readPromptly(clock, 40, 1440), 1400);
}

// The source delivered nothing from 1040 to 6000 (a pipe whose writer paused): the piece after
// the pause was captured just before it was read, which a count asked for after it says.
TEST(RecordStreamClock, APieceAfterTheSourcePausedIsDatedAtItsCapture) {
  RecordStreamClock clock(kBytesPerSecond);
  EXPECT_EQ(readPromptly(clock, 40, 1040), 1000);
  const auto piece = clock.take(40, ms(6040));
  EXPECT_FALSE(clock.followsOn(piece));
  EXPECT_EQ(msOf(clock.dateByServer(piece, 80, ms(6041))), 6000);
  EXPECT_EQ(readPromptly(clock, 40, 6080), 6040);
}

// A count that would date a piece after it was read, or before the piece before it ended, is
// wrong (the server dropped or counted more than was delivered): the piece stays between the two.
TEST(RecordStreamClock, AServerCountCannotDateAPieceOutsideWhatItsReadingAllows) {
  RecordStreamClock clock(kBytesPerSecond);
  EXPECT_EQ(readPromptly(clock, 40, 1040), 1000);
  const auto late = clock.take(40, ms(3000));
  EXPECT_EQ(msOf(clock.dateByServer(late, 0, ms(3001))), 2960) << "not after it was read";
  const auto early = clock.take(40, ms(5000));
  EXPECT_EQ(msOf(clock.dateByServer(early, 100000, ms(5001))), 3000) << "not before the last piece ended";
}

}  // namespace
}  // namespace quorvel
