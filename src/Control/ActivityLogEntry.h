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

  // Summaries quote what senders wrote (OSC arguments, addresses, request targets), and an entry
  // is kept for a long while: a summary is at most this many UTF-16 units, the longer ones cut
  // and ending in "…" and their full length, so what anybody who can reach a port writes costs
  // bounded memory.
  static constexpr qsizetype kSummaryLimit = 300;

  // The summary passes through boundedSummary.
  static ActivityLogEntry make(Category category, Direction direction, QString summary);
  // A summary of at most kSummaryLimit units unchanged; a longer one as its beginning (never half
  // a surrogate pair) and "… (N characters)", N counting its characters, kSummaryLimit units in
  // all. A bounded summary is its own bounded form.
  static QString boundedSummary(const QString& summary);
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
