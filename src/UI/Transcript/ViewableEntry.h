#pragma once

#include "Model/CommunicationChannel.h"
#include "Transcript/TranscriptEntry.h"

#include <QUuid>

namespace quorvel {

// One transcript row's entry and the channel the list knew it by; identified by the entry's id.
struct ViewableEntry {
  QUuid id;
  TranscriptEntryPtr entry;
  CommunicationChannel channel;

  ViewableEntry(TranscriptEntryPtr entry, CommunicationChannel channel)
      : id(entry->id()), entry(std::move(entry)), channel(std::move(channel)) {}
};

}  // namespace quorvel
