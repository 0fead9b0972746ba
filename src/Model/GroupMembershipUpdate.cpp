/*
 * Mirrors a remote group's member list into a new item list, leaving the given configuration
 * untouched. The work runs in a fixed order: find the local group, deduplicate and cap the remote
 * list, choose a template among the members, work out removals and additions, check the item
 * limit, and only then assemble the list. Early returns leave that list empty, so callers must
 * look at the outcome before using it.
 */
#include "Model/GroupMembershipUpdate.h"

#include "Model/ConfigurationGroupIndex.h"
#include "Model/ConfigurationLimits.h"
#include "Model/NetworkChannelSource.h"
#include "Model/PublisherCapacity.h"

#include <QSet>

#include <algorithm>

namespace quorvel {
namespace {

const NetworkChannelSource* networkSourceOf(const CommunicationChannel& channel) {
  return std::get_if<NetworkChannelSource>(&channel.source);
}

}  // namespace

bool GroupMembershipUpdate::isRemoteGroup(const SessionConfiguration& configuration, const CommunicationItem& item,
                                          const QString& groupID) {
  const auto* group = item.group();
  if (!group) return false;
  for (const auto& memberID : group->channels) {
    const auto index = configuration.indexOf(memberID);
    const auto* channel = index < 0 ? nullptr : configuration.channels()[index].channel();
    if (!channel) continue;
    const auto* source = networkSourceOf(*channel);
    // The first member that resolves decides alone: if it is a local channel or belongs to another
    // remote group, later members are not considered.
    return source && source->groupID == groupID;
  }
  return false;
}

GroupMembershipUpdate GroupMembershipUpdate::make(const SessionConfiguration& configuration, const QString& groupID,
                                                  const QList<RemoteMember>& remote,
                                                  const std::function<QUuid()>& newID) {
  GroupMembershipUpdate update;
  const auto& items = configuration.channels();
  const auto groupItem = std::find_if(items.cbegin(), items.cend(), [&](const CommunicationItem& item) {
    return isRemoteGroup(configuration, item, groupID);
  });
  if (groupItem == items.cend()) return update;
  // Edits go to this copy, which takes the original's place when the new list is assembled.
  CommunicationGroup group = *groupItem->group();
  update.groupItemID = group.id;

  QList<RemoteMember> accepted;
  QSet<QString> remoteIDs;
  QSet<QString> leftOut;
  for (const auto& info : remote) {
    // Repeats are tested before the cap, so a second mention of an accepted member is not counted
    // as left out. With a cap of 2, the list A, B, A, C accepts A and B and leaves out C.
    if (remoteIDs.contains(info.id)) continue;
    if (remoteIDs.size() >= PublisherCapacity::kMaxSubscribers) {
      leftOut.insert(info.id);
      continue;
    }
    remoteIDs.insert(info.id);
    accepted.append(info);
  }

  const auto members = ConfigurationGroupIndex(configuration).members(group);
  if (members.isEmpty()) return update;
  const auto* templateSource = networkSourceOf(members.first());
  if (!templateSource) return update;
  // Copied: the template may itself be among the removed members.
  NetworkChannelSource templ = *templateSource;
  // The machine as any member knows it, so new members show it too.
  for (const auto& member : members) {
    const auto* source = networkSourceOf(member);
    if (!source) continue;
    if (templ.machineName.isEmpty()) templ.machineName = source->machineName;
    if (templ.machineID.isEmpty()) templ.machineID = source->machineID;
  }

  QSet<QUuid> removals;
  QSet<QString> existingIDs;
  for (const auto& member : members) {
    const auto* source = networkSourceOf(member);
    // A member beyond the cap is missing from remoteIDs, so an existing channel for it is removed
    // too. Members without a network source are neither removed nor matched.
    if (source && !remoteIDs.contains(source->channelID)) {
      removals.insert(member.id);
    } else if (source) {
      existingIDs.insert(source->channelID);
    }
  }

  QList<CommunicationItem> added;  // in the order they go in front of the group
  for (const auto& info : accepted) {
    if (existingIDs.contains(info.id)) continue;
    existingIDs.insert(info.id);
    CommunicationChannel channel(newID());
    channel.name = info.name;
    channel.image = ImageRepresentable::system(QStringLiteral("person"));
    channel.speechLocale = LocaleIdentifier::wellFormed(info.languageCode);
    NetworkChannelSource source(templ.connection);
    source.machineID = templ.machineID;
    source.machineName = templ.machineName;
    source.machinePassword = templ.machinePassword;
    source.channelID = info.id;
    source.channelName = info.name;
    source.groupID = groupID;
    source.groupPassword = templ.groupPassword;
    channel.source = std::move(source);
    group.channels.append(channel.id);
    // Each new member goes in front of the group, so the latest comes first.
    added.prepend(CommunicationItem(std::move(channel)));
  }

  // Counted before anything is assembled, so a refusal builds no list. With 10 items, 2 removals
  // and 3 additions this gives 11.
  update.resultingItems = items.size() - removals.size() + added.size();
  update.removed = removals.size();
  update.added = added.size();
  update.leftOut = leftOut.size();
  // The two sets share no ID: once the cap is reached remoteIDs stops growing, and only IDs not in
  // it enter leftOut. The sum therefore counts each distinct remote member once.
  update.offered = remoteIDs.size() + leftOut.size();
  if (!ConfigurationLimits::itemsFit(update.resultingItems)) {
    // The counts above stay filled in so the refusal can be reported.
    update.outcome = Outcome::refused;
    return update;
  }
  // IDs in the group that resolve to no channel are not among the removals and stay listed.
  group.channels.removeIf([&](const QUuid& id) { return removals.contains(id); });

  // Members leave, new ones come in front of the group.
  update.items.reserve(update.resultingItems);
  for (const auto& item : items) {
    if (removals.contains(item.id())) continue;
    // The kind is checked as well, so a channel that happens to share the group's ID is not
    // replaced by it.
    if (item.id() == group.id && item.isGroup()) {
      // If X and then Y are new, the items read Y, X, group, while the group's own member list
      // ends with X, Y.
      update.items.append(added);
      update.items.append(CommunicationItem(group));
      continue;
    }
    update.items.append(item);
  }
  if (!leftOut.isEmpty()) {
    update.note = QStringLiteral("Only %1 of the %2 channels this group has on the other machine were added: a sharing "
                                 "machine sends to at most %1 subscribers.")
                      .arg(PublisherCapacity::kMaxSubscribers)
                      .arg(update.offered);
  }
  update.outcome = Outcome::applied;
  return update;
}

}  // namespace quorvel
