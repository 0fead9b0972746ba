#include "CommonHelpers/ClockJumpDetector.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

WatchdogClock::Reading at(std::chrono::milliseconds monotonic, std::chrono::milliseconds boot) {
  return {WatchdogClock::Monotonic::time_point(100s + monotonic), 500s + boot};
}

}  // namespace

// Checks due every 200 ms from a start at 0; each case gives when one check ran on each clock.
TEST(ClockJumpDetector, ALateCheckOrASleepIsAJump) {
  struct Case {
    const char* name;
    std::chrono::milliseconds monotonic;
    std::chrono::milliseconds boot;
    bool jumped;
  };
  const Case cases[] = {
      {"on time", 200ms, 200ms, false},
      {"a little late", 700ms, 700ms, false},
      {"just under the bound late", 1199ms, 1199ms, false},
      {"the bound late", 1200ms, 1200ms, true},
      {"stopped for 5 s", 5200ms, 5200ms, true},
      {"slept 5 s: the monotonic clock stood still", 200ms, 5200ms, true},
      {"slept just under the bound", 200ms, 1199ms, false},
      {"slept the bound", 200ms, 1200ms, true},
      {"early (a timer may fire a little soon)", 150ms, 150ms, false},
  };
  for (const auto& c : cases) {
    ClockJumpDetector detector;
    detector.start(at(0ms, 0ms));
    EXPECT_EQ(detector.jumped(at(c.monotonic, c.boot), at(200ms, 0ms).monotonic), c.jumped) << c.name;
  }
}

// A sleep counts once, between the two checks it fell between; later checks on time are none.
TEST(ClockJumpDetector, ASleepCountsOnceAndOnlyAfterTheStart) {
  ClockJumpDetector detector;
  // Slept long before the start: boot time far ahead is no jump.
  detector.start(at(0ms, 3600'000ms));
  EXPECT_FALSE(detector.jumped(at(200ms, 3600'200ms), at(200ms, 0ms).monotonic));
  EXPECT_TRUE(detector.jumped(at(400ms, 3610'400ms), at(400ms, 0ms).monotonic));
  EXPECT_FALSE(detector.jumped(at(600ms, 3610'600ms), at(600ms, 0ms).monotonic));
  // Small sleeps each under the bound do not add up across checks.
  for (int i = 1; i <= 10; ++i) {
    const auto t = 600ms + 200ms * i;
    EXPECT_FALSE(detector.jumped(at(t, 3610'000ms + t + 500ms * i), at(t, 0ms).monotonic)) << i;
  }
}

// Without a start, the first check can only be late, not slept through.
TEST(ClockJumpDetector, TheFirstCheckWithoutAStartJudgesOnlyLateness) {
  ClockJumpDetector late;
  EXPECT_TRUE(late.jumped(at(5000ms, 9000ms), at(200ms, 0ms).monotonic));
  ClockJumpDetector onTime;
  EXPECT_FALSE(onTime.jumped(at(200ms, 9000ms), at(200ms, 0ms).monotonic));
}
