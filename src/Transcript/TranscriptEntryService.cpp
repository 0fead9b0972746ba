#include "Transcript/TranscriptEntryService.h"

#include "CommonHelpers/MainThread.h"
#include "Transcript/TranscriptEntry.h"

namespace quorvel {

TranscriptEntryService::TranscriptEntryService(QObject* parent) : QObject(parent) {}

void TranscriptEntryService::setAutoClearOptions(const AutoClearOptions& options) {
  if (m_autoClearOptions == options) return;
  m_autoClearOptions = options;
  emit autoClearOptionsChanged();
}

void TranscriptEntryService::entryAdded(const TranscriptEntry& entry, bool containsKeyword) {
  Q_ASSERT(isMainThread());
  const QUuid& channel = entry.channelID();
  const QUuid& id = entry.id();
  if (entry.inProgress()) {
    insert(Group::inProgress, channel, id);
    remove(Group::unseen, channel, id);
    remove(Group::unseenKeyword, channel, id);
    return;
  }
  remove(Group::inProgress, channel, id);
  if (entry.hasBeenSeen()) {
    remove(Group::unseen, channel, id);
    remove(Group::unseenKeyword, channel, id);
  } else {
    insert(Group::unseen, channel, id);
    // A keyword match once recorded stays until the entry is seen or removed.
    if (containsKeyword) insert(Group::unseenKeyword, channel, id);
  }
}

void TranscriptEntryService::entryRemoved(const TranscriptEntry& entry) {
  Q_ASSERT(isMainThread());
  remove(Group::unseen, entry.channelID(), entry.id());
  remove(Group::unseenKeyword, entry.channelID(), entry.id());
  remove(Group::inProgress, entry.channelID(), entry.id());
}

void TranscriptEntryService::resetAll() {
  Q_ASSERT(isMainThread());
  for (Group group : {Group::unseen, Group::unseenKeyword, Group::inProgress}) {
    if (!sets(group).isEmpty()) {
      sets(group).clear();
      emitSetsChanged(group);
    }
    if (!counts(group).isEmpty()) {
      counts(group).clear();
      emitCountsChanged(group);
    }
  }
}

template <class Edit>
void TranscriptEntryService::editSet(Group group, const QUuid& channelID, Edit edit) {
  auto& map = sets(group);
  auto it = map.find(channelID);
  bool changed = false;
  if (it == map.end()) {
    it = map.insert(channelID, {});
    changed = true;
  }
  if (edit(*it)) changed = true;
  if (changed) emitSetsChanged(group);
  recount(group, channelID);
}

void TranscriptEntryService::insert(Group group, const QUuid& channelID, const QUuid& entryID) {
  editSet(group, channelID, [&entryID](QSet<QUuid>& set) {
    const auto before = set.size();
    set.insert(entryID);
    return set.size() != before;
  });
}

void TranscriptEntryService::remove(Group group, const QUuid& channelID, const QUuid& entryID) {
  editSet(group, channelID, [&entryID](QSet<QUuid>& set) { return set.remove(entryID); });
}

void TranscriptEntryService::recount(Group group, const QUuid& channelID) {
  // Only this channel's set changed, so only its count can differ from a full recount.
  const std::int64_t size = sets(group).value(channelID).size();
  auto& map = counts(group);
  auto it = map.find(channelID);
  if (it != map.end() && *it == size) return;
  map.insert(channelID, size);
  emitCountsChanged(group);
}

TranscriptEntryService::SetMap& TranscriptEntryService::sets(Group group) {
  switch (group) {
    case Group::unseen: return m_unseenEntries;
    case Group::unseenKeyword: return m_unseenKeywordEntries;
    case Group::inProgress: break;
  }
  return m_inProgressEntries;
}

TranscriptEntryService::CountMap& TranscriptEntryService::counts(Group group) {
  switch (group) {
    case Group::unseen: return m_unseenEntryCounts;
    case Group::unseenKeyword: return m_unseenKeywordCounts;
    case Group::inProgress: break;
  }
  return m_inProgressCounts;
}

void TranscriptEntryService::emitSetsChanged(Group group) {
  switch (group) {
    case Group::unseen: emit unseenEntriesChanged(); return;
    case Group::unseenKeyword: emit unseenKeywordEntriesChanged(); return;
    case Group::inProgress: emit inProgressEntriesChanged(); return;
  }
}

void TranscriptEntryService::emitCountsChanged(Group group) {
  switch (group) {
    case Group::unseen: emit unseenEntryCountsChanged(); return;
    case Group::unseenKeyword: emit unseenKeywordCountsChanged(); return;
    case Group::inProgress: emit inProgressCountsChanged(); return;
  }
}

}  // namespace quorvel

#include "moc_TranscriptEntryService.cpp"
