#pragma once

#include "Model/CommunicationChannel.h"
#include "Transcript/TranscriptEntry.h"

#include <QUuid>

#include <cstddef>
#include <functional>

namespace quorvel {

// One transcript row's entry and the channel the list knew it by; identified by the entry's id.
// Equal when the entry ids and the channel values are equal, so a row built before a channel
// edit differs from one built after it.
struct ViewableEntry {
  QUuid id;
  TranscriptEntryPtr entry;
  CommunicationChannel channel;

  ViewableEntry(TranscriptEntryPtr entry, CommunicationChannel channel)
      : id(entry->id()), entry(std::move(entry)), channel(std::move(channel)) {}

  friend bool operator==(const ViewableEntry& a, const ViewableEntry& b) {
    return a.id == b.id && a.channel == b.channel;
  }
};

// Over the channel's fields, consistent with CommunicationChannel's equality.
std::size_t qHash(const CommunicationChannel& channel, std::size_t seed = 0) noexcept;
// The entry id, then the channel.
std::size_t qHash(const ViewableEntry& entry, std::size_t seed = 0) noexcept;

}  // namespace quorvel

template <>
struct std::hash<quorvel::ViewableEntry> {
  std::size_t operator()(const quorvel::ViewableEntry& entry) const noexcept { return quorvel::qHash(entry); }
};
