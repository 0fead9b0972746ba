/*
 * Keeps a session's item list and the group member lists inside it in step. Changes to the list
 * end in pruneGroupMembers, which collects the IDs of channel items and has keepGroupMembers drop
 * members that name none of them. Single-item edits copy the stored item, change the copy and hand
 * it to replaceItem, so they pass through the same pruning. Construction only drops repeated
 * members, which leaves unresolved ones in place until the first change. Lookups scan the list in
 * order and return copies.
 */
#include "Model/SessionConfiguration.h"

#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/AutomationReferenceRemapping.h"
#include "Model/ConfigurationGroupIndex.h"
#include "Model/ItemAnalytics.h"
#include "Diagnostics/Crashes.h"

#include <algorithm>

namespace quorvel {
namespace {

// Each automation is reached by its identifier: a second one under a taken identifier gets a
// fresh one instead of hiding behind the first.
QList<QVAutomation> withUniqueIdentifiers(QList<QVAutomation> automations) {
  // Identifiers X, X, Y come out as X, a fresh one, Y: the first holder keeps its own, so
  // references to X still reach it.
  QSet<QUuid> seen;
  for (auto& automation : automations) {
    auto id = foundationUUID(automation.identifier());
    // An identifier that does not convert to a UUID is left as it stands and takes no part in the
    // comparison.
    if (!id) continue;
    if (seen.contains(*id)) {
      id = QUuid::createUuid();
      *automation.mutable_identifier() = makeUUID(*id);
    }
    // Runs for fresh identifiers too, so later automations are also compared with those handed out
    // here.
    seen.insert(*id);
  }
  return automations;
}

}  // namespace

SessionConfiguration::SessionConfiguration()
    : id_(QUuid::createUuid()), name_(QStringLiteral("New Configuration")) {}

SessionConfiguration::SessionConfiguration(QUuid id, QString name, QList<CommunicationItem> channels,
                                           QList<Keyword> keywords, QList<QVAutomation> automations)
    : id_(id),
      automations_(withUniqueIdentifiers(std::move(automations))),
      keywords_(std::move(keywords)),
      name_(std::move(name)),
      channels_(std::move(channels)) {
  // Accepting every member leaves only the repeat check at work: members A, B, A become A, B, and
  // an A that names no item stays.
  keepGroupMembers([](const QUuid&) { return true; });
}

void SessionConfiguration::setAutomations(QList<QVAutomation> automations) {
  automations_ = withUniqueIdentifiers(std::move(automations));
}

void SessionConfiguration::setChannels(QList<CommunicationItem> channels) {
  channels_ = std::move(channels);
  pruneGroupMembers();
}

// An index outside the list is ignored. If the new item has another ID, or turns a channel into a
// group, groups lose the old member unless another channel item still carries that ID.
void SessionConfiguration::replaceItem(qsizetype index, CommunicationItem item) {
  if (index < 0 || index >= channels_.size()) return;
  channels_[index] = std::move(item);
  pruneGroupMembers();
}

// One pass gives what repeated passes would: channel IDs never change while pruning.
void SessionConfiguration::pruneGroupMembers() {
  // Without groups there is nothing to prune; skipping the ID set keeps channel writes proportional.
  if (std::none_of(channels_.cbegin(), channels_.cend(), [](const CommunicationItem& item) { return item.isGroup(); }))
    return;
  // Only channel items count, so a group's ID listed as a member of another group is dropped as
  // well.
  QSet<QUuid> channelIDs;
  for (const auto& item : std::as_const(channels_)) {
    if (item.isChannel()) channelIDs.insert(item.id());
  }
  keepGroupMembers([&](const QUuid& member) { return channelIDs.contains(member); });
}

// Works in two passes per group: the first only tests whether something has to go, the second
// rewrites the list.
void SessionConfiguration::keepGroupMembers(const std::function<bool(const QUuid&)>& keeps) {
  QSet<QUuid> seen;
  // Answers true once per accepted member and remembers it, so the answer depends on the calls
  // before it. `seen` therefore has to be empty at the start of each pass and of each group.
  const auto firstKept = [&](const QUuid& member) {
    if (!keeps(member) || seen.contains(member)) return false;
    seen.insert(member);
    return true;
  };
  for (qsizetype i = 0; i < channels_.size(); ++i) {
    // Read through a const view, because the non-const operator[] of a shared QList detaches it
    // and copies the items.
    const auto* group = std::as_const(channels_)[i].group();
    if (!group) continue;
    seen.clear();
    // A group already as it should be is not touched, so the shared item list is not copied.
    if (std::all_of(group->channels.cbegin(), group->channels.cend(), firstKept)) continue;
    // The test above has already recorded members; without this reset their first occurrences
    // would be taken for repeats and removed.
    seen.clear();
    channels_[i].group()->channels.removeIf([&](const QUuid& member) { return !firstKept(member); });
  }
}

qsizetype SessionConfiguration::indexOf(QUuid id) const {
  for (qsizetype i = 0; i < channels_.size(); ++i) {
    if (channels_[i].id() == id) return i;
  }
  return -1;
}

void SessionConfiguration::add(CommunicationChannel channel) {
  Crashes::report(Crashes::Function{});
  channels_.append(std::move(channel));
  pruneGroupMembers();
  // Comes after pruning and reads the stored item, since the argument has been moved from.
  trackItemAdded(channels_.last());
}

void SessionConfiguration::add(CommunicationGroup group) {
  Crashes::report(Crashes::Function{});
  channels_.append(std::move(group));
  pruneGroupMembers();
  // The group is tracked as stored: one added with members A and B, where only A is a channel
  // here, is tracked with A alone.
  trackItemAdded(channels_.last());
}

void SessionConfiguration::remove(const CommunicationItem& item) {
  Crashes::report(Crashes::Function{});
  const QUuid id = item.id();
  channels_.removeIf([&](const CommunicationItem& existing) { return existing.id() == id; });
  pruneGroupMembers();
  trackItemRemoved(item);
}

// Takes every listed member, local channels included, whereas removeGroup takes only managed ones.
// A channel that other groups list too disappears from those through the pruning.
void SessionConfiguration::removeGroupWithMembers(const CommunicationGroup& group) {
  Crashes::report(Crashes::Function{});
  const QSet<QUuid> members(group.channels.begin(), group.channels.end());
  channels_.removeIf([&](const CommunicationItem& existing) {
    const QUuid id = existing.id();
    return id == group.id || members.contains(id);
  });
  pruneGroupMembers();
  trackItemRemoved(CommunicationItem(group));
}

bool SessionConfiguration::isNetworkGroup(const CommunicationGroup& group) const {
  return ConfigurationGroupIndex(*this).isNetworkGroup(group);
}

bool SessionConfiguration::isManagedMember(const CommunicationItem& item) const {
  return ConfigurationGroupIndex(*this).isManagedMember(item);
}

// Works from the stored group rather than a caller's copy. An ordinary group goes alone and its
// channels stay.
bool SessionConfiguration::removeGroup(QUuid groupID) {
  const auto it = std::find_if(channels_.cbegin(), channels_.cend(), [&](const CommunicationItem& item) {
    return item.isGroup() && item.id() == groupID;
  });
  if (it == channels_.cend()) return false;
  // A copy, because removing items would leave a pointer into the list dangling, and the group is
  // still needed for tracking afterwards.
  const CommunicationGroup group = *it->group();
  if (!isNetworkGroup(group)) {
    remove(CommunicationItem(group));
    return true;
  }
  // The full set is gathered before anything is removed, since whether a channel is managed
  // depends on the group still being in the list. If a network group lists managed A and B and a
  // separately subscribed C, then the group, A and B go and C stays.
  QSet<QUuid> doomed{groupID};
  const ConfigurationGroupIndex index(*this);
  const QSet<QUuid> listed(group.channels.begin(), group.channels.end());
  for (const auto& item : std::as_const(channels_)) {
    if (listed.contains(item.id()) && index.isManagedMember(item)) doomed.insert(item.id());
  }
  Crashes::report(Crashes::Function{});
  channels_.removeIf([&](const CommunicationItem& item) { return doomed.contains(item.id()); });
  pruneGroupMembers();
  trackItemRemoved(CommunicationItem(group));
  return true;
}

// An unknown ID, a group or a channel with another kind of source leaves the configuration
// unchanged.
void SessionConfiguration::assignInput(const AudioDeviceDescriptor& device, const AudioChannelDescriptor& channel,
                                       QUuid channelID) {
  const qsizetype index = indexOf(channelID);
  if (index < 0) return;
  const auto* found = channels_[index].channel();
  if (!found) return;
  const auto* local = std::get_if<LocalAudioSource>(&found->source);
  if (!local) return;
  CommunicationChannel updated = *found;
  LocalAudioSource source = *local;
  source.device = device;
  source.refreshChannel();
  // Set after refreshChannel, so the requested input stands whatever the refresh chose for the new
  // device.
  source.channel = channel;
  updated.source = std::move(source);
  replaceItem(index, std::move(updated));
}

void SessionConfiguration::clearInput(QUuid channelID) {
  const qsizetype index = indexOf(channelID);
  if (index < 0) return;
  const auto* found = channels_[index].channel();
  if (!found) return;
  const auto* local = std::get_if<LocalAudioSource>(&found->source);
  if (!local) return;
  CommunicationChannel updated = *found;
  // Built anew from the two values that survive, so nothing else of the old source carries over.
  updated.source = LocalAudioSource{std::nullopt, std::nullopt, local->shareOnNetwork, local->channelPassword};
  replaceItem(index, std::move(updated));
}

void SessionConfiguration::toggleMember(QUuid memberID, QUuid groupID) {
  const qsizetype index = indexOf(groupID);
  if (index < 0) return;
  const auto* found = channels_[index].group();
  if (!found) return;
  CommunicationGroup updated = *found;
  if (updated.channels.contains(memberID)) {
    updated.channels.removeAll(memberID);
  } else {
    // An ID that names no channel item is appended here but pruned again within replaceItem, so
    // toggling it changes nothing.
    updated.channels.append(memberID);
  }
  replaceItem(index, std::move(updated));
}

std::optional<CommunicationChannel> SessionConfiguration::channel(QUuid id) const {
  for (const auto& item : channels_) {
    if (const auto* c = item.channel(); c && c->id == id) return *c;
  }
  return std::nullopt;
}

// IDs without an item are skipped. The set has no defined iteration order, so the result need not
// follow display order; a caller that needs that order has to sort.
QList<CommunicationChannel> SessionConfiguration::channels(const QSet<QUuid>& itemIDs) const {
  QList<CommunicationChannel> collected;
  for (const auto& itemID : itemIDs) {
    const qsizetype index = indexOf(itemID);
    if (index < 0) continue;
    const auto& item = channels_[index];
    if (const auto* c = item.channel()) {
      collected.append(*c);
      continue;
    }
    // An item that is not a channel is a group, hence no null check. Members that resolve to no
    // channel are left out.
    for (const auto& member : item.group()->channels) {
      if (auto resolved = channel(member)) collected.append(std::move(*resolved));
    }
  }
  // A channel can be collected both by itself and through groups: selecting A and a group of A and
  // B gives A and B once each.
  QSet<QUuid> seen;
  QList<CommunicationChannel> result;
  for (auto& c : collected) {
    if (seen.contains(c.id)) continue;
    seen.insert(c.id);
    result.append(std::move(c));
  }
  return result;
}

QList<CommunicationChannel> SessionConfiguration::communicationChannels() const {
  QList<CommunicationChannel> result;
  for (const auto& item : channels_) {
    if (const auto* c = item.channel()) result.append(*c);
  }
  return result;
}

QList<CommunicationGroup> SessionConfiguration::communicationGroups() const {
  QList<CommunicationGroup> result;
  for (const auto& item : channels_) {
    if (const auto* g = item.group()) result.append(*g);
  }
  return result;
}

// The ID map made for the items also drives the automations, so both point at the same new
// channels. The constructor does not prune, so an unresolved group member is not dropped at this
// step.
SessionConfiguration SessionConfiguration::copyWithNewIDs() const {
  auto [idMap, items] = CommunicationItem::withNewIDs(channels_);
  return SessionConfiguration(QUuid::createUuid(), name_, std::move(items), keywords_,
                              remapChannelReferences(automations_, idMap));
}

}  // namespace quorvel
