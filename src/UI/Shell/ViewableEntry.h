#pragma once

#include "Model/CommunicationChannel.h"
#include "Transcript/TranscriptEntry.h"

#include <QUuid>

#include <cstddef>
#include <memory>

namespace quorvel {

// One transcript row's data: the entry (shared, it keeps changing while the row lives) and
// its channel as it was when the row was built. Identified by the entry's id; equal when the
// entry ids and the channel values are equal. Fields never change after creation.
class ViewableEntry {
 public:
  ViewableEntry(std::shared_ptr<TranscriptEntry> entry, CommunicationChannel channel);

  const QUuid& id() const { return id_; }
  const std::shared_ptr<TranscriptEntry>& entry() const { return entry_; }
  const CommunicationChannel& channel() const { return channel_; }

  friend bool operator==(const ViewableEntry& a, const ViewableEntry& b) {
    return a.id_ == b.id_ && a.channel_ == b.channel_;
  }

 private:
  QUuid id_;
  std::shared_ptr<TranscriptEntry> entry_;
  CommunicationChannel channel_;
};

// Consistent with equality: the entry id, then the channel's fields.
std::size_t qHash(const ViewableEntry& entry, std::size_t seed = 0);

}  // namespace quorvel

template <>
struct std::hash<quorvel::ViewableEntry> {
  std::size_t operator()(const quorvel::ViewableEntry& entry) const { return quorvel::qHash(entry); }
};
