#pragma once

#include "CommonHelpers/ClockJumpDetector.h"
#include "CommonHelpers/WatchdogClock.h"

#include <QSettings>

#include <chrono>
#include <optional>

namespace quorvel {

// The setting that bounds how long the in-process recogniser may keep audio
// without a final result.
inline constexpr const char* kVolatileFinalizeSecondsKey = "QVApple26VolatileFinalizeSeconds";

// Whole seconds: absent 60; otherwise its integer reading (0 when it has none) clamped to 10...300.
int volatileFinalizeSeconds(const QSettings& settings);

// Decides when the continuous recogniser must force its analyser to finalise:
// when no result came for a whole limit, or when the start of the volatile range
// (once at least a limit into the audio) has not moved for a whole limit.
// Pure bookkeeping on a watchdog clock's readings; the owner checks every kCheckInterval.
// A check that comes late, or after the machine slept, starts both counts again: the time
// in between says nothing about the recogniser.
class FinalizationWatchdog {
 public:
  using Clock = WatchdogClock::Monotonic;
  static constexpr std::chrono::seconds kCheckInterval{10};

  enum class Decision { none, noResults, pinnedVolatileRange };

  void start(const WatchdogClock::Reading& now);
  void resultArrived(Clock::time_point now) { lastResultAt_ = now; }
  // `volatileRangeStart`: media seconds of the analyser's volatile range start, if it has one.
  Decision check(const WatchdogClock::Reading& now, std::optional<double> volatileRangeStart,
                 std::chrono::seconds limit);
  // After a forced finalisation, successful or not: the next one comes a whole limit later.
  void finalized(Clock::time_point now);

 private:
  std::optional<Clock::duration> pinnedDuration(double start, Clock::time_point now);

  ClockJumpDetector jumps_;
  std::optional<Clock::time_point> nextCheckDue_;
  std::optional<Clock::time_point> lastResultAt_;
  std::optional<double> lastVolatileRangeStart_;
  std::optional<Clock::time_point> volatileRangeStartPinnedAt_;
};

}  // namespace quorvel
