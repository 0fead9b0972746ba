/*
 * Keeps a bounded list of entries and, from pause() on, a copy of it to read at leisure. append()
 * goes on filling the live list during a pause, so resume() only has to drop the copy to show what
 * came in meanwhile. filteredEntries() reads the copy when there is one.
 */
#include "Control/ActivityLog.h"

namespace quorvel {

ActivityLog::ActivityLog(QObject* parent) : QObject(parent) {}

void ActivityLog::append(const ActivityLogEntry& made) {
  // Every entry is kept in its bounded form, however its writer made it.
  ActivityLogEntry entry = made;
  entry.summary = ActivityLogEntry::boundedSummary(entry.summary);
  entries_.append(entry);
  // Receivers of this first signal can see one entry more than kMaxEntries; the trim below signals
  // again.
  emit entriesChanged();
  if (entries_.size() > kMaxEntries) {
    entries_.remove(0, entries_.size() - kMaxEntries);
    emit entriesChanged();
  }
  // Comes last, so a receiver finds the list already trimmed, with this entry at its end.
  emit entryAdded(entry);
}

void ActivityLog::append(ActivityLogEntry::Category category, ActivityLogEntry::Direction direction,
                         const QString& summary) {
  append(ActivityLogEntry::make(category, direction, summary));
}

void ActivityLog::pause() {
  if (!isPaused_) {
    isPaused_ = true;
    emit isPausedChanged();
  }
  // Taken on every call: pausing again while paused moves the snapshot up to the present. The two
  // lists share their data until one of them changes.
  pausedSnapshot_ = entries_;
  emit pausedSnapshotChanged();
}

void ActivityLog::resume() {
  if (isPaused_) {
    isPaused_ = false;
    emit isPausedChanged();
  }
  pausedSnapshot_.reset();
  emit pausedSnapshotChanged();
}

void ActivityLog::clear() {
  entries_.clear();
  emit entriesChanged();
  pausedSnapshot_.reset();
  emit pausedSnapshotChanged();
}

QList<ActivityLogEntry> ActivityLog::filteredEntries(
    const std::optional<std::set<ActivityLogEntry::Category>>& categories,
    const std::optional<std::set<ActivityLogEntry::Direction>>& directions, const QString& searchText) const {
  // The snapshot's presence decides, not its size: a log paused while empty keeps showing nothing
  // as entries arrive.
  const auto& source = pausedSnapshot_ ? *pausedSnapshot_ : entries_;
  QList<ActivityLogEntry> result;
  for (const auto& entry : source) {
    // An absent set lets everything through, an empty one nothing.
    if (categories && !categories->count(entry.category)) continue;
    if (directions && !directions->count(entry.direction)) continue;
    if (!searchText.isEmpty() && !entry.summary.contains(searchText, Qt::CaseInsensitive)) continue;
    result.append(entry);
  }
  return result;
}

}  // namespace quorvel

#include "moc_ActivityLog.cpp"
