#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// The span of log a collection covers.
// (`allTime` is the span from the oldest entry on; `forever` is a Qt macro.)
enum class LogInterval { lastHour, today, allTime };

inline constexpr std::array<LogInterval, 3> kAllLogIntervals{LogInterval::lastHour, LogInterval::today,
                                                             LogInterval::allTime};

// "Logs from the last hour", "Logs from today", "Logs from all time".
QString description(LogInterval interval);

// The moment of the first entry included: 3,600 s before `now`, the start of today, or
// nothing (from the oldest entry on).
std::optional<QDateTime> startDate(LogInterval interval, const QDateTime& now);

// Local midnight of `now`'s day; 12 hours before `now` when that day has no midnight.
QDateTime startOfToday(const QDateTime& now);

}  // namespace quorvel
