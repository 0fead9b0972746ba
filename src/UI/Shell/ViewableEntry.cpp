#include "UI/Shell/ViewableEntry.h"

#include <QHash>
#include <QHashFunctions>

namespace quorvel {

ViewableEntry::ViewableEntry(std::shared_ptr<TranscriptEntry> entry, CommunicationChannel channel)
    : id_(entry->id()), entry_(std::move(entry)), channel_(std::move(channel)) {}

std::size_t qHash(const ViewableEntry& entry, std::size_t seed) {
  const auto& channel = entry.channel();
  // Equal channels have equal fields, so hashing a subset of them stays consistent.
  QtPrivate::QHashCombine combine;
  std::size_t hash = seed;
  hash = combine(hash, entry.id());
  hash = combine(hash, channel.id);
  hash = combine(hash, channel.name);
  hash = combine(hash, channel.typingEnabled);
  hash = combine(hash, channel.keywords.size());
  hash = combine(hash, channel.source.index());
  return hash;
}

}  // namespace quorvel
