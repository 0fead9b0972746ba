#pragma once

#include "Model/AutoClearOptions.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <cstdint>

namespace quorvel {

class TranscriptEntry;

// Per channel: which entries are unread, which unread ones matched a keyword, and which
// are still in progress, with the size of each group; plus the auto-clear options the
// transcript's auto-clear reads. The transcript is the only caller of the operations.
// Main thread only. Count maps change (and signal) only when a number or the key set changes.
class TranscriptEntryService : public QObject {
  Q_OBJECT

 public:
  using CountMap = QHash<QUuid, std::int64_t>;
  using SetMap = QHash<QUuid, QSet<QUuid>>;

  explicit TranscriptEntryService(QObject* parent = nullptr);

  const AutoClearOptions& autoClearOptions() const { return m_autoClearOptions; }
  void setAutoClearOptions(const AutoClearOptions& options);

  const CountMap& unseenEntryCounts() const { return m_unseenEntryCounts; }
  const CountMap& unseenKeywordCounts() const { return m_unseenKeywordCounts; }
  const CountMap& inProgressCounts() const { return m_inProgressCounts; }
  const SetMap& unseenEntries() const { return m_unseenEntries; }
  const SetMap& unseenKeywordEntries() const { return m_unseenKeywordEntries; }
  const SetMap& inProgressEntries() const { return m_inProgressEntries; }

  // Files the entry by its current in-progress and seen flags.
  void entryAdded(const TranscriptEntry& entry, bool containsKeyword);
  // Takes the entry out of all three groups of its channel.
  void entryRemoved(const TranscriptEntry& entry);
  // Forgets every entry; the count maps end empty.
  void resetAll();

 signals:
  void autoClearOptionsChanged();
  void unseenEntryCountsChanged();
  void unseenKeywordCountsChanged();
  void inProgressCountsChanged();
  void unseenEntriesChanged();
  void unseenKeywordEntriesChanged();
  void inProgressEntriesChanged();

 private:
  enum class Group { unseen, unseenKeyword, inProgress };

  void insert(Group group, const QUuid& channelID, const QUuid& entryID);
  void remove(Group group, const QUuid& channelID, const QUuid& entryID);
  // Applies `edit` (true when it changed the set) to the channel's set, which a first touch
  // creates; a creation is a change too.
  template <class Edit>
  void editSet(Group group, const QUuid& channelID, Edit edit);
  void recount(Group group, const QUuid& channelID);
  SetMap& sets(Group group);
  CountMap& counts(Group group);
  void emitSetsChanged(Group group);
  void emitCountsChanged(Group group);

  AutoClearOptions m_autoClearOptions;
  CountMap m_unseenEntryCounts;
  CountMap m_unseenKeywordCounts;
  CountMap m_inProgressCounts;
  SetMap m_unseenEntries;
  SetMap m_unseenKeywordEntries;
  SetMap m_inProgressEntries;
};

}  // namespace quorvel
