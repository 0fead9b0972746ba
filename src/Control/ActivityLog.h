#pragma once

#include "Control/ActivityLogEntry.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <optional>
#include <set>

namespace quorvel {

// The in-memory record of control traffic, newest last, at most kMaxEntries. Main thread only.
class ActivityLog : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxEntries = 10000;

  explicit ActivityLog(QObject* parent = nullptr);

  const QList<ActivityLogEntry>& entries() const { return entries_; }
  bool isPaused() const { return isPaused_; }
  const std::optional<QList<ActivityLogEntry>>& pausedSnapshot() const { return pausedSnapshot_; }

  void append(const ActivityLogEntry& entry);
  void append(ActivityLogEntry::Category category, ActivityLogEntry::Direction direction, const QString& summary);
  void pause();
  void resume();
  void clear();

  // The snapshot while paused, else the live entries, kept when each given set is absent or holds
  // the entry's value and the summary contains `searchText` ignoring case.
  QList<ActivityLogEntry> filteredEntries(const std::optional<std::set<ActivityLogEntry::Category>>& categories,
                                          const std::optional<std::set<ActivityLogEntry::Direction>>& directions,
                                          const QString& searchText) const;

 signals:
  void entriesChanged();
  void isPausedChanged();
  void pausedSnapshotChanged();
  // Every appended entry, in order, delivered synchronously to connected receivers.
  void entryAdded(const quorvel::ActivityLogEntry& entry);

 private:
  QList<ActivityLogEntry> entries_;
  bool isPaused_ = false;
  std::optional<QList<ActivityLogEntry>> pausedSnapshot_;
};

}  // namespace quorvel
