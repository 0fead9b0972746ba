/*
 * Decides from clock readings passed in by the owner whether a recogniser has gone too long
 * without finalising, and reads the configured limit. start() opens the counts, then check() runs
 * periodically and returns a decision, and finalized() restarts the counts after the owner has
 * acted. Which rule applies depends on the volatile range: without one the time since the last
 * result counts, with one the time its start has stood still.
 */
#include "SpeechRecognition/FinalizationWatchdog.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// A stored 45.9 takes the second path and becomes 45, text without a number becomes 0 and so 10,
// and 1000 becomes 300.
int volatileFinalizeSeconds(const QSettings& settings) {
  const QVariant value = settings.value(QString::fromLatin1(kVolatileFinalizeSecondsKey));
  if (!value.isValid()) return 60;
  bool ok = false;
  // Like an integer reading: a real number is cut, not rounded.
  const bool real = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
  qlonglong seconds = real ? 0 : value.toLongLong(&ok);
  if (!ok) {
    const double real = value.toDouble(&ok);
    // Clamping before the cast matters because converting a double outside the integer's range is
    // undefined; NaN and infinity count as 0.
    seconds = ok && std::isfinite(real) ? static_cast<qlonglong>(std::clamp(real, -1e9, 1e9)) : 0;
  }
  return static_cast<int>(std::clamp<qlonglong>(seconds, 10, 300));
}

void FinalizationWatchdog::start(const WatchdogClock::Reading& now) {
  lastResultAt_ = now.monotonic;
  jumps_.start(now);
  nextCheckDue_ = now.monotonic + kCheckInterval;
}

FinalizationWatchdog::Decision FinalizationWatchdog::check(const WatchdogClock::Reading& reading,
                                                           std::optional<double> volatileRangeStart,
                                                           std::chrono::seconds limit) {
  const auto now = reading.monotonic;
  if (jumps_.jumped(reading, nextCheckDue_.value_or(now))) {
    // Counts that were never begun stay unset; the remembered range start is kept, so an unmoved
    // range goes on counting from now.
    if (lastResultAt_) lastResultAt_ = now;
    if (volatileRangeStartPinnedAt_) volatileRangeStartPinnedAt_ = now;
  }
  nextCheckDue_ = now + kCheckInterval;
  if (!volatileRangeStart) {
    // Forgetting the start makes a later range begin a new count, even at the same position.
    lastVolatileRangeStart_.reset();
    volatileRangeStartPinnedAt_.reset();
    if (!lastResultAt_ || now - *lastResultAt_ < limit) return Decision::none;
    return Decision::noResults;
  }
  const double start = *volatileRangeStart;
  // With a limit of 60, a start at 59.5 is ignored and does not begin a pin count.
  if (!std::isfinite(start) || start < static_cast<double>(limit.count())) return Decision::none;
  const auto pinned = pinnedDuration(start, now);
  if (!pinned || *pinned < limit) return Decision::none;
  return Decision::pinnedVolatileRange;
}

// Returns nothing on the first sight of a start. With a limit of 60 s, a start first seen at 100 s
// and unchanged reaches the limit at the check at 160 s.
std::optional<FinalizationWatchdog::Clock::duration> FinalizationWatchdog::pinnedDuration(double start,
                                                                                       Clock::time_point now) {
  if (!lastVolatileRangeStart_ || *lastVolatileRangeStart_ != start) {
    lastVolatileRangeStart_ = start;
    volatileRangeStartPinnedAt_ = now;
    return std::nullopt;
  }
  if (volatileRangeStartPinnedAt_) return now - *volatileRangeStartPinnedAt_;
  volatileRangeStartPinnedAt_ = now;
  return std::nullopt;
}

void FinalizationWatchdog::finalized(Clock::time_point now) {
  lastResultAt_ = now;
  volatileRangeStartPinnedAt_ = now;
}

}  // namespace quorvel
