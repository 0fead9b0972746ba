#include "SpeechRecognition/FinalizationWatchdog.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace std::chrono_literals;
using Decision = FinalizationWatchdog::Decision;

TEST(FinalizationWatchdog, LimitSetting) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  EXPECT_EQ(volatileFinalizeSeconds(settings), 60);
  const std::vector<std::pair<QVariant, int>> cases = {
      {5, 10}, {10, 10}, {45, 45}, {300, 300}, {1000, 300}, {-3, 10}, {"45", 45}, {"abc", 10}, {45.7, 45},
  };
  for (const auto& [stored, expected] : cases) {
    settings.setValue(kVolatileFinalizeSecondsKey, stored);
    EXPECT_EQ(volatileFinalizeSeconds(settings), expected) << stored.toString().toStdString();
  }
}

namespace {

// One check every 10 s from t0; each step gives the volatile range start seen then.
struct Step {
  std::optional<double> volatileStart;
  bool resultSinceLastCheck = false;
  Decision expected;
};

WatchdogClock::Reading reading(FinalizationWatchdog::Clock::time_point monotonic, std::chrono::nanoseconds slept = 0s) {
  return {monotonic, monotonic.time_since_epoch() + 5000s + slept};
}

void runTable(const char* name, const std::vector<Step>& steps, std::chrono::seconds limit = 60s) {
  SCOPED_TRACE(name);
  FinalizationWatchdog watchdog;
  const auto t0 = FinalizationWatchdog::Clock::time_point{} + 1000s;
  watchdog.start(reading(t0));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto now = t0 + FinalizationWatchdog::kCheckInterval * static_cast<int>(i + 1);
    if (steps[i].resultSinceLastCheck) watchdog.resultArrived(now - 1s);
    const auto decision = watchdog.check(reading(now), steps[i].volatileStart, limit);
    EXPECT_EQ(decision, steps[i].expected) << "check " << i + 1;
    if (decision != Decision::none) watchdog.finalized(now);
  }
}

constexpr auto N = Decision::none;
constexpr auto Silent = Decision::noResults;
constexpr auto Pinned = Decision::pinnedVolatileRange;

}  // namespace

TEST(FinalizationWatchdog, SilenceForcesOncePerLimit) {
  // 60 s after the start with no results: the 6th check; the next a whole limit later.
  runTable("silence", {{{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, N},
                       {{}, false, Silent}, {{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, N},
                       {{}, false, N}, {{}, false, Silent}});
  // A result at 50 s postpones it to the check at 110 s.
  runTable("result postpones",
           {{{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, true, N}, {{}, false, N},
            {{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, N}, {{}, false, Silent}});
  runTable("shorter limit", {{{}, false, Silent}, {{}, false, Silent}}, 10s);
}

TEST(FinalizationWatchdog, PinnedVolatileRangeForcesFinalisation) {
  const double late = 70;  // at least the limit into the audio
  // Seen first at check 1 (pinning starts), unchanged for 60 s at check 7.
  runTable("pinned", {{late, true, N}, {late, true, N}, {late, true, N}, {late, true, N}, {late, true, N},
                      {late, true, N}, {late, true, Pinned}, {late, true, N}});
  // A start that moves at every check never forces.
  std::vector<Step> moving;
  for (int i = 0; i < 12; ++i) moving.push_back({late + i, true, N});
  runTable("moving", moving);
  // A start earlier than the limit never forces through pinning, however long it stays.
  std::vector<Step> early;
  for (int i = 0; i < 12; ++i) early.push_back({30.0, true, N});
  runTable("early", early);
  // Not a finite number: nothing.
  runTable("nan", {{std::numeric_limits<double>::quiet_NaN(), true, N}, {std::numeric_limits<double>::infinity(), true, N}});
}

TEST(FinalizationWatchdog, GoneVolatileRangeForgetsPinning) {
  const double late = 80;
  // Pinned for 50 s, gone at one check, back: counting restarts from its return.
  runTable("gap", {{late, true, N}, {late, true, N}, {late, true, N}, {late, true, N}, {late, true, N},
                   {late, true, N}, {{}, true, N}, {late, true, N}, {late, true, N}, {late, true, N},
                   {late, true, N}, {late, true, N}, {late, true, N}, {late, true, Pinned}});
}

// Time this process did not run, or the machine slept, is not time without results: a check
// that comes a second or more late, or after a sleep, starts counting again. A recogniser that
// really stays silent is still finalised a whole limit after that check.
TEST(FinalizationWatchdog, ALateCheckOrASleepStartsCountingAgain) {
  struct Case {
    const char* name;
    std::chrono::seconds late;   // how much later than due the 3rd check runs
    std::chrono::seconds slept;  // how long the machine slept before it
    std::optional<double> volatileStart;
    bool counted;  // the pause counts as silence
  };
  const Case cases[] = {
      {"stopped 5 min, no results", 300s, 0s, std::nullopt, false},
      {"slept 5 min, no results", 0s, 300s, std::nullopt, false},
      {"stopped 5 min, pinned range", 300s, 0s, 70.0, false},
      {"slept 5 min, pinned range", 0s, 300s, 70.0, false},
      {"on time", 0s, 0s, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FinalizationWatchdog watchdog;
    auto now = FinalizationWatchdog::Clock::time_point{} + 1000s;
    std::chrono::seconds slept = 0s;
    watchdog.start(reading(now));
    // Two checks on time, then the pause, then checks on time until one finalises.
    std::vector<Decision> decisions;
    for (int i = 1; i <= 12; ++i) {
      now += FinalizationWatchdog::kCheckInterval + (i == 3 ? c.late : 0s);
      if (i == 3) slept += c.slept;
      decisions.push_back(watchdog.check(reading(now, slept), c.volatileStart, 60s));
      if (decisions.back() != Decision::none) break;
    }
    const Decision expected = c.volatileStart ? Pinned : Silent;
    ASSERT_EQ(decisions.back(), expected);
    // Silence: the limit counted from the start (6th check) or from the late 3rd check (9th).
    // Pinned: seen first at check 1, or seen again at the late 3rd check, plus the limit.
    const std::size_t checks = c.counted ? (c.volatileStart ? 7 : 6) : 9;
    EXPECT_EQ(decisions.size(), checks);
  }
}
