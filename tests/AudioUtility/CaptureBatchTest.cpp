/*
 * Checks how captured bytes are gathered into batches, which are handed on when they reach a
 * target size or when the source pauses. Each test gives the batch a callback that records what it
 * receives and a clock that moves only when the test calls advance; alarms fire inside that call,
 * so no real waiting is involved. The first suite keeps the clock still and looks at sizes, order
 * and stamps. The second plays a timeline one millisecond at a time and looks at when each batch
 * goes.
 */
#include "Platform/Audio/CaptureBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A loop clock moved by the test; the test is the loop, so alarms fire from advance().
class ManualLoopClock final : public CaptureLoopClock {
 public:
  Clock::time_point now() const override { return now_; }
  // The caller owns the returned alarm, and destroying it disarms it. The callback itself stays in
  // armed_ under the alarm's id.
  std::unique_ptr<Alarm> arm(Clock::time_point at, std::function<void()> fire) override {
    const auto id = nextId_++;
    armed_.emplace(id, Armed{at, std::move(fire)});
    return std::make_unique<ManualAlarm>(*this, id);
  }
  // Moves time on, firing each alarm that falls due on the way at its own time.
  void advance(Clock::duration by) {
    const auto until = now_ + by;
    for (;;) {
      auto next = std::min_element(armed_.begin(), armed_.end(),
                                   [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
      // An alarm due exactly at the end of the step still fires. The pause cases rely on this for
      // their 50 ms edge.
      if (next == armed_.end() || next->second.at > until) break;
      // Keeps time from running backwards when an alarm was armed for a moment already past.
      now_ = std::max(now_, next->second.at);
      // The callback is moved out and its entry erased before the call, because it may arm or
      // destroy alarms and so change the map. The next round searches again from the start.
      auto fire = std::move(next->second.fire);
      armed_.erase(next);
      fire();
    }
    now_ = until;
  }
  std::size_t armedCount() const { return armed_.size(); }

 private:
  struct Armed {
    Clock::time_point at;
    std::function<void()> fire;
  };
  class ManualAlarm final : public Alarm {
   public:
    ManualAlarm(ManualLoopClock& clock, std::uint64_t id) : clock_(clock), id_(id) {}
    // Erasing an id that is gone does nothing, so an alarm may be destroyed after it has fired.
    // Ids are not reused, so an old alarm cannot remove a newer one.
    ~ManualAlarm() override { clock_.armed_.erase(id_); }

   private:
    // Alarms must not outlive the clock, so the tests declare it before the batch that uses it.
    ManualLoopClock& clock_;
    std::uint64_t id_;
  };

  Clock::time_point now_{std::chrono::hours(1)};
  std::uint64_t nextId_ = 1;
  // Ordered by id, so of two alarms due at the same time the one armed first fires first.
  std::map<std::uint64_t, Armed> armed_;
};

struct BatchCase {
  const char* name;
  std::size_t target;
  std::vector<std::size_t> pieces;
  std::vector<std::size_t> handedOn;  // sizes handed on by add()
  std::size_t left;                   // still gathered afterwards
};

// Makes GoogleTest show the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class CaptureBatchTest : public ::testing::TestWithParam<BatchCase> {};

// Each piece is stamped with its own capture time; a batch carries the stamp of the piece
// it begins with.
TEST_P(CaptureBatchTest, HandsOnWholeBatchesInOrder) {
  const auto& c = GetParam();
  std::vector<std::byte> all, out;
  std::vector<std::size_t> sizes;
  std::vector<CaptureBatch::Clock::time_point> stamps, pieceStamps;
  std::vector<std::size_t> pieceStarts;
  ManualLoopClock clock;  // still: no pause hands anything on
  CaptureBatch batch(
      [&](std::span<const std::byte> bytes, CaptureBatch::Clock::time_point captured) {
        sizes.push_back(bytes.size());
        stamps.push_back(captured);
        out.insert(out.end(), bytes.begin(), bytes.end());
      },
      clock);
  batch.setTarget(c.target);
  for (const auto size : c.pieces) {
    std::vector<std::byte> piece(size);
    // Each byte holds its offset in the whole input, so a lost, repeated or swapped byte shows up
    // when out is compared with all.
    for (auto& b : piece) b = static_cast<std::byte>(all.size() + (&b - piece.data()));
    pieceStarts.push_back(all.size());
    // The pieces are stamped 1 s, 2 s, 3 s and so on, so a stamp tells which piece it came from.
    pieceStamps.push_back(CaptureBatch::Clock::time_point(std::chrono::seconds(1 + pieceStamps.size())));
    all.insert(all.end(), piece.begin(), piece.end());
    batch.add(piece, pieceStamps.back());
  }
  // Checked before flush(), so these are the sizes that add() handed on by itself.
  EXPECT_EQ(sizes, c.handedOn);
  EXPECT_EQ(batch.holdsData(), c.left > 0);
  batch.flush();
  EXPECT_EQ(out, all) << "every byte, in order, once";
  if (c.left > 0) {
    EXPECT_EQ(sizes.back(), c.left);
  }
  // start is the offset at which the current batch begins, and the piece that begins there
  // supplies the expected stamp. For the uneven pieces of 3 bytes the second batch starts at 9,
  // where the fourth piece begins, so it must carry 4 s.
  std::size_t start = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto piece = std::find(pieceStarts.begin(), pieceStarts.end(), start);
    ASSERT_NE(piece, pieceStarts.end()) << "a batch begins where a piece begins";
    EXPECT_EQ(stamps[i], pieceStamps[static_cast<std::size_t>(piece - pieceStarts.begin())]) << "batch " << i;
    start += sizes[i];
  }
}

// Pieces are not split: a batch ends with the piece that reaches the target and may exceed it.
// With a target of 8, three pieces of 3 give 9, and 2 followed by 12 gives 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBatchTest,
    ::testing::Values(BatchCase{"small pieces gather", 8, {2, 2, 2, 2, 2}, {8}, 2},
                      BatchCase{"a big piece passes alone", 8, {12}, {12}, 0},
                      BatchCase{"a big piece after a part batch joins it", 8, {2, 12}, {14}, 0},
                      BatchCase{"uneven pieces", 8, {3, 3, 3, 3, 3, 3}, {9, 9}, 0},
                      BatchCase{"no target hands on every piece", 0, {1, 2, 3}, {1, 2, 3}, 0}),
    [](const auto& info) {
      // GoogleTest does not accept spaces in the names of parameterized tests, so anything but
      // letters and digits becomes an underscore. The names must still differ afterwards.
      std::string name = info.param.name;
      for (auto& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A timeline, one millisecond a step: at each listed time a piece of that many bytes comes
// (0: the capture drops what is gathered). Each batch handed on is checked with the
// millisecond it went.
struct PauseCase {
  const char* name;
  std::map<int, std::size_t> pieces;  // ms -> bytes
  std::vector<std::pair<int, std::size_t>> handedOn;  // ms, bytes
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class CaptureBatchPauseTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(CaptureBatchPauseTest, APartBatchGoesOnceTheSourcePausesAndNotBefore) {
  const auto& c = GetParam();
  ManualLoopClock clock;
  const auto start = clock.now();
  std::vector<std::pair<int, std::size_t>> handedOn;
  std::vector<std::byte> all, out;
  CaptureBatch batch(
      [&](std::span<const std::byte> bytes, CaptureBatch::Clock::time_point) {
        handedOn.emplace_back(static_cast<int>((clock.now() - start) / 1ms), bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
      },
      clock);
  batch.setTarget(8);
  // The last piece in the cases comes at 100 ms, so running to 400 leaves ample time for the final
  // pause to end.
  for (int ms = 0; ms <= 400; ++ms) {
    // The piece for this millisecond is added after the previous step has fired the alarms due
    // now. A piece at 50 ms thus finds the batch from 0 ms already gone, while one at 49 ms still
    // joins it.
    if (const auto piece = c.pieces.find(ms); piece != c.pieces.end()) {
      if (piece->second == 0) {
        batch.clear();
      } else {
        std::vector<std::byte> bytes(piece->second);
        for (auto& b : bytes) b = static_cast<std::byte>(all.size() + (&b - bytes.data()));
        all.insert(all.end(), bytes.begin(), bytes.end());
        batch.add(bytes, clock.now());
      }
    }
    clock.advance(1ms);
  }
  EXPECT_EQ(handedOn, c.handedOn);
  EXPECT_FALSE(batch.holdsData()) << "nothing held back";
  // An alarm still armed here would wake the loop with nothing to hand on.
  EXPECT_EQ(clock.armedCount(), 0u) << "no wake-up left once nothing is gathered";
  // Dropped bytes are in all but not in out, so the two can only be equal when the timeline has no
  // drop.
  if (c.pieces.end() == std::find_if(c.pieces.begin(), c.pieces.end(), [](const auto& p) { return p.second == 0; })) {
    EXPECT_EQ(out, all) << "every byte, in order, once";
  }
}

// The pause runs 50 ms from the latest piece. Pieces at 0, 40 and 80 ms make 6 bytes, short of 8,
// and go at 80 + 50 = 130. In the case with a rest, 4 + 4 bytes go at once at 10 ms, and the 4 + 2
// that follow go at 30 + 50 = 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBatchPauseTest,
    ::testing::Values(
        PauseCase{"pieces 10 ms apart gather to the target", {{0, 2}, {10, 2}, {20, 2}, {30, 2}}, {{30, 8}}},
        PauseCase{"a pause hands on the part batch 50 ms after its last piece", {{0, 2}, {10, 2}}, {{60, 4}}},
        PauseCase{"each piece starts the pause over", {{0, 2}, {40, 2}, {80, 2}}, {{130, 6}}},
        PauseCase{"a piece 49 ms after the last joins the batch", {{0, 2}, {49, 2}, {98, 4}}, {{98, 8}}},
        PauseCase{"a piece 50 ms after the last comes too late", {{0, 2}, {50, 2}}, {{50, 2}, {100, 2}}},
        PauseCase{"the rest after whole batches", {{0, 4}, {10, 4}, {20, 4}, {30, 2}}, {{10, 8}, {80, 6}}},
        PauseCase{"a big piece alone waits for nothing", {{0, 8}, {100, 12}}, {{0, 8}, {100, 12}}},
        PauseCase{"dropped, nothing goes", {{0, 2}, {10, 0}}, {}},
        PauseCase{"dropped, then a new batch", {{0, 2}, {10, 0}, {20, 2}}, {{70, 2}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (auto& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace quorvel
