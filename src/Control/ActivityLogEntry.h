#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace quorvel {

// One line of control traffic shown in the activity log.
struct ActivityLogEntry {
  enum class Category { osc, midi, automation, system };
  enum class Direction { send, receive, internal };

  QUuid id = newId();
  QDateTime timestamp = QDateTime::currentDateTimeUtc();
  Category category = Category::system;
  Direction direction = Direction::internal;
  QString summary;

  static ActivityLogEntry make(Category category, Direction direction, QString summary);
  // A random (version 4) id. Ids only tell entries apart, so they come from the fast shared
  // generator: entries are made for every request the local API answers.
  static QUuid newId();

  // "HH:mm:ss.SSS  <direction> <category>  <summary>" in local time.
  QString description() const;

  friend bool operator==(const ActivityLogEntry&, const ActivityLogEntry&) = default;
};

inline constexpr std::array<ActivityLogEntry::Category, 4> kAllActivityCategories{
    ActivityLogEntry::Category::osc, ActivityLogEntry::Category::midi, ActivityLogEntry::Category::automation,
    ActivityLogEntry::Category::system};
inline constexpr std::array<ActivityLogEntry::Direction, 3> kAllActivityDirections{
    ActivityLogEntry::Direction::send, ActivityLogEntry::Direction::receive, ActivityLogEntry::Direction::internal};

// Raw values: "OSC", "MIDI", "Auto", "System"; "→", "←", "⚙".
QString rawValue(ActivityLogEntry::Category category);
QString rawValue(ActivityLogEntry::Direction direction);
std::optional<ActivityLogEntry::Category> activityCategory(const QString& raw);
std::optional<ActivityLogEntry::Direction> activityDirection(const QString& raw);

}  // namespace quorvel
