/*
 * Answers questions about one configuration's groups from hash tables built once in the
 * constructor. The tables store positions in the index's own item list, and lookups turn a
 * position back into a channel or group. Channels are indexed before groups are looked at, because
 * deciding whether a group is a network group resolves its members through the channel table.
 */
#include "Model/ConfigurationGroupIndex.h"

#include "Model/SessionConfiguration.h"

namespace quorvel {

ConfigurationGroupIndex::ConfigurationGroupIndex(const SessionConfiguration& configuration)
    : items_(configuration.channels()) {
  // Read through a const list: the items are shared with the configuration, and a write
  // access would copy all of them.
  const QList<CommunicationItem>& items = items_;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const auto* channel = items[i].channel();
    // Inserting would replace an existing entry, so this check is what makes the first item win.
    if (channel && !channels_.contains(channel->id)) channels_.insert(channel->id, i);
  }
  for (qsizetype i = 0; i < items.size(); ++i) {
    const auto* group = items[i].group();
    if (!group) continue;
    for (const auto& member : group->channels) {
      if (!parentGroups_.contains(member)) parentGroups_.insert(member, i);
    }
    if (isNetworkGroup(*group)) {
      for (const auto& member : group->channels) listedByNetworkGroups_.insert(member);
    }
  }
}

const CommunicationChannel* ConfigurationGroupIndex::channel(const QUuid& id) const {
  const auto found = channels_.constFind(id);
  return found == channels_.cend() ? nullptr : items_[*found].channel();
}

bool ConfigurationGroupIndex::isNetworkGroup(const CommunicationGroup& group) const {
  // Unresolved IDs are skipped, so this stays false for an empty group and for one whose members
  // all fail to resolve.
  bool any = false;
  for (const auto& id : group.channels) {
    const auto* member = channel(id);
    if (!member) continue;
    if (!std::holds_alternative<NetworkChannelSource>(member->source)) return false;
    any = true;
  }
  return any;
}

bool ConfigurationGroupIndex::isManagedMember(const CommunicationItem& item) const {
  const auto* member = item.channel();
  if (!member) return false;
  const auto* source = std::get_if<NetworkChannelSource>(&member->source);
  // With an empty groupID the channel stays unmanaged even when a network group lists it.
  if (!source || source->groupID.isEmpty()) return false;
  return listedByNetworkGroups_.contains(item.id());
}

const CommunicationGroup* ConfigurationGroupIndex::parentGroup(const QUuid& channelID) const {
  const auto found = parentGroups_.constFind(channelID);
  return found == parentGroups_.cend() ? nullptr : items_[*found].group();
}

QList<CommunicationChannel> ConfigurationGroupIndex::members(const CommunicationGroup& group) const {
  QList<CommunicationChannel> result;
  for (const auto& id : group.channels) {
    // Appends copies, so the result stays usable after the index is gone.
    if (const auto* member = channel(id)) result.append(*member);
  }
  return result;
}

}  // namespace quorvel
