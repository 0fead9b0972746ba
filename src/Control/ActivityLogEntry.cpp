#include "Control/ActivityLogEntry.h"

namespace quorvel {

ActivityLogEntry ActivityLogEntry::make(Category category, Direction direction, QString summary) {
  ActivityLogEntry entry;
  entry.category = category;
  entry.direction = direction;
  entry.summary = std::move(summary);
  return entry;
}

QString ActivityLogEntry::description() const {
  return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + rawValue(direction) +
         QLatin1Char(' ') + rawValue(category) + QStringLiteral("  ") + summary;
}

QString rawValue(ActivityLogEntry::Category category) {
  switch (category) {
    case ActivityLogEntry::Category::osc: return QStringLiteral("OSC");
    case ActivityLogEntry::Category::midi: return QStringLiteral("MIDI");
    case ActivityLogEntry::Category::automation: return QStringLiteral("Auto");
    case ActivityLogEntry::Category::system: return QStringLiteral("System");
  }
  return {};
}

QString rawValue(ActivityLogEntry::Direction direction) {
  switch (direction) {
    case ActivityLogEntry::Direction::send: return QString(QChar(0x2192));
    case ActivityLogEntry::Direction::receive: return QString(QChar(0x2190));
    case ActivityLogEntry::Direction::internal: return QString(QChar(0x2699));
  }
  return {};
}

std::optional<ActivityLogEntry::Category> activityCategory(const QString& raw) {
  for (auto category : kAllActivityCategories)
    if (rawValue(category) == raw) return category;
  return std::nullopt;
}

std::optional<ActivityLogEntry::Direction> activityDirection(const QString& raw) {
  for (auto direction : kAllActivityDirections)
    if (rawValue(direction) == raw) return direction;
  return std::nullopt;
}

}  // namespace quorvel
