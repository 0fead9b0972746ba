#include "SpeechRecognition/StalledAudioWatch.h"
#include "support/ManualWatchdogClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <boost/asio/post.hpp>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

enum class Pause { none, heldUp, stopped, slept };

}  // namespace

// No audio from the start: the stall is reported once nothing came for the limit. A short
// hold-up of the process counts as time without audio; a stop or a sleep of the machine of 5 s
// does not (the audio meanwhile is waiting to be read, or was never made): counting starts
// again at the first check after it, and a source that stays silent is reported a whole limit
// later. Time moves only on the injected clock; each step waits for the watch's checks.
TEST(StalledAudioWatch, APauseOfTheProcessOrTheMachineIsNoStall) {
  struct Case {
    const char* name;
    Pause pause;
  };
  for (const Case& c : {Case{"silent source", Pause::none}, Case{"held up 0.8 s", Pause::heldUp},
                        Case{"stopped 5 s", Pause::stopped}, Case{"slept 5 s", Pause::slept}}) {
    SCOPED_TRACE(c.name);
    ActorRuntime runtime(2);
    test::ManualWatchdogClock clock;
    std::atomic<int> stalls{0};
    StalledAudioWatch watch(runtime.makeStrand(), [&] { ++stalls; }, clock.clock());
    const auto start = clock.now().monotonic;
    // Two checks after each move of the clock: the first of them has seen the new time.
    const auto step = [&](auto move) {
      move();
      ASSERT_TRUE(clock.waitForReads(2));
    };
    step([&] { clock.advance(300ms); });
    EXPECT_EQ(stalls.load(), 0);
    switch (c.pause) {
      case Pause::none: break;
      case Pause::heldUp: step([&] { clock.advance(800ms); }); break;
      case Pause::stopped: step([&] { clock.advance(5s); }); break;
      case Pause::slept: step([&] { clock.sleep(5s); }); break;
    }
    const bool jump = c.pause == Pause::stopped || c.pause == Pause::slept;
    const auto countedFrom = jump ? clock.now().monotonic : start;
    for (;;) {
      const auto silent = clock.now().monotonic - countedFrom;
      EXPECT_EQ(stalls.load(), silent >= StalledAudioWatch::kLimit ? 1 : 0)
          << std::chrono::duration_cast<std::chrono::milliseconds>(silent).count() << " ms without audio";
      if (silent > StalledAudioWatch::kLimit) break;
      step([&] { clock.advance(300ms); });
    }
  }
}

// An input that delivers nothing for the no-input limit is reported once as dead, and once as
// alive at its next audio; a later gap is reported again. A brief stall is no dead input.
TEST(StalledAudioWatch, ReportsADeadInputOnceWhenItBeginsAndOnceWhenItEnds) {
  ActorRuntime runtime(2);
  test::ManualWatchdogClock clock;
  const auto strand = runtime.makeStrand();
  std::mutex mutex;
  std::vector<bool> reports;
  const auto reported = [&] {
    std::lock_guard lock(mutex);
    return reports;
  };
  StalledAudioWatch watch(strand, [] {}, clock.clock(), [&](bool delivering) {
    std::lock_guard lock(mutex);
    reports.push_back(delivering);
  });
  const auto silentFor = [&](std::chrono::milliseconds total) {
    for (auto passed = 0ms; passed < total; passed += 250ms) {
      clock.advance(250ms);
      ASSERT_TRUE(clock.waitForReads(2));
    }
  };
  const auto audio = [&] {
    std::atomic<bool> done{false};
    boost::asio::post(strand, [&] {
      watch.audioArrived();
      done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
  };

  silentFor(StalledAudioWatch::kNoInputLimit - 500ms);
  EXPECT_EQ(reported(), std::vector<bool>{});
  silentFor(1000ms);
  EXPECT_EQ(reported(), std::vector<bool>{false});
  silentFor(3000ms);
  EXPECT_EQ(reported(), std::vector<bool>{false});

  audio();
  EXPECT_EQ(reported(), (std::vector<bool>{false, true}));
  silentFor(2000ms);
  audio();
  EXPECT_EQ(reported(), (std::vector<bool>{false, true}));

  silentFor(StalledAudioWatch::kNoInputLimit + 500ms);
  EXPECT_EQ(reported(), (std::vector<bool>{false, true, false}));
}
