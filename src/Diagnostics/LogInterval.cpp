/*
 * Maps a log span to its label and to the moment it starts, worked out from the time passed in
 * rather than from the clock.
 */
#include "Diagnostics/LogInterval.h"

namespace quorvel {

QString description(LogInterval interval) {
  switch (interval) {
    case LogInterval::lastHour: return QStringLiteral("Logs from the last hour");
    case LogInterval::today: return QStringLiteral("Logs from today");
    case LogInterval::allTime: return QStringLiteral("Logs from all time");
  }
  return {};
}

std::optional<QDateTime> startDate(LogInterval interval, const QDateTime& now) {
  switch (interval) {
    case LogInterval::lastHour: return now.addSecs(-3600);
    case LogInterval::today: return startOfToday(now);
    case LogInterval::allTime: return std::nullopt;
  }
  return std::nullopt;
}

QDateTime startOfToday(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  // Where clocks jump from 00:00 to 01:00 this midnight does not exist, and Qt may give an invalid
  // or shifted time. The fallback is 43,200 s, or 12 hours, before now.
  const QDateTime midnight(local.date(), QTime(0, 0), Qt::LocalTime);
  if (!midnight.isValid() || midnight.date() != local.date() || midnight.time() != QTime(0, 0))
    return now.addSecs(-43200);
  return midnight;
}

}  // namespace quorvel
