/*
 * Runs ClockTimer on a manual clock that the tests move with advanceBy(), so intervals up to an
 * hour are checked to the millisecond without waiting for them. Callbacks write into locals that
 * the expectations read after each advance. The last test uses the application's clock instead,
 * where alarms need the event loop to run.
 */
#include "CommonHelpers/ClockTimer.h"
#include "CommonHelpers/MainThreadClock.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(ClockTimer, StartingAgainStartsTheIntervalOver) {
  test::ManualMainThreadClock clock;
  int fired = 0;
  ClockTimer debounce([&fired] { ++fired; }, clock);
  debounce.setSingleShot(true);
  debounce.start(100ms);
  clock.advanceBy(60ms);
  // start() without an argument keeps the 100 ms interval. The restart at 60 ms moves the due time
  // from 100 to 160, so 99 ms later (159) nothing has fired and 1 ms more fires it.
  debounce.start();
  clock.advanceBy(99ms);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(debounce.isActive());
  clock.advanceBy(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(debounce.isActive());
  clock.advanceBy(1h);
  EXPECT_EQ(fired, 1);
}

TEST(ClockTimer, ARepeatingTimerFiresEachIntervalUntilStopped) {
  test::ManualMainThreadClock clock;
  std::vector<std::chrono::milliseconds> at;
  ClockTimer ticks([&] { at.push_back(clock.elapsed()); }, clock);
  ticks.start(50ms);
  clock.advanceBy(175ms);
  // Each call reads the clock while advanceBy(175ms) is still under way, so the clock has to stand
  // at each due time, not at 175. The next call would be due at 200.
  EXPECT_EQ(at, (std::vector<std::chrono::milliseconds>{50ms, 100ms, 150ms}));
  ticks.stop();
  clock.advanceBy(1h);
  EXPECT_EQ(at.size(), 3u);
  EXPECT_EQ(clock.armedAlarms(), 0);
}

// Its own call may restart it, stop it, or end the object that owns it.
TEST(ClockTimer, ItsCallMayRestartStopOrDestroyIt) {
  test::ManualMainThreadClock clock;
  int restarts = 0;
  std::unique_ptr<ClockTimer> timer;
  // The lambda holds the pointer by reference, because the timer it restarts or destroys is
  // assigned only after the lambda is built. Calls come at 10, 20 and 30 ms, and the third
  // destroys the timer.
  timer = std::make_unique<ClockTimer>([&] {
    if (++restarts < 3) {
      timer->start(10ms);
    } else {
      timer.reset();
    }
  }, clock);
  timer->setSingleShot(true);
  timer->start(10ms);
  clock.advanceBy(100ms);
  EXPECT_EQ(restarts, 3);
  EXPECT_EQ(timer, nullptr);

  int repeats = 0;
  ClockTimer repeating([&] { ++repeats; }, clock);
  ClockTimer stopper([&] { repeating.stop(); }, clock);
  repeating.start(10ms);
  stopper.setSingleShot(true);
  // Due at 25 ms, between the repeating timer's second call at 20 and its third at 30, hence two
  // repeats.
  stopper.start(25ms);
  clock.advanceBy(100ms);
  EXPECT_EQ(repeats, 2);
}

TEST(MainThreadClock, AlarmsFireInTheOrderTheyAreDueAndACancelledOneNever) {
  test::ManualMainThreadClock clock;
  std::vector<int> order;
  auto late = clock.arm(30ms, [&] { order.push_back(3); });
  auto cancelled = clock.arm(20ms, [&] { order.push_back(2); });
  auto early = clock.arm(10ms, [&] { order.push_back(1); });
  // The handle owns the alarm: letting go of it cancels the call.
  cancelled.reset();
  clock.advanceBy(30ms);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC).addMSecs(30));
}

// The application's clock: the event loop's timers, never calling from within arm(); an
// alarm may end itself from its own call, and a cancelled one stays silent.
TEST(MainThreadClock, TheSystemClockFiresFromTheEventLoop) {
  auto& system = MainThreadClock::system();
  std::vector<int> order;
  std::unique_ptr<MainThreadClock::Alarm> self;
  // A call from inside arm() would reset self before the assignment stored the alarm, and self
  // would not end up null.
  self = system.arm(0ms, [&] {
    order.push_back(1);
    self.reset();
  });
  auto cancelled = system.arm(1ms, [&] { order.push_back(2); });
  auto last = system.arm(20ms, [&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  cancelled.reset();
  // The cancelled alarm was due at 1 ms, well before the last at 20 ms, so a failed cancel would
  // show up in the order.
  ASSERT_TRUE(test::waitUntil([&] { return order.size() >= 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(self, nullptr);

  const QDateTime before = QDateTime::currentDateTimeUtc();
  const QDateTime now = system.now();
  EXPECT_EQ(now.timeSpec(), Qt::UTC);
  EXPECT_GE(now, before);
}

}  // namespace
}  // namespace quorvel
