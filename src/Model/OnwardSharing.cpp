/*
 * Decides under which password a received channel may go out again as a member of a shared group,
 * and lists the channels that can't. memberPassword holds the rule for one member and one group,
 * and withheldChannels applies it to each shared group's members.
 */
#include "Model/OnwardSharing.h"

#include <QSet>

namespace quorvel {

bool OnwardSharing::isProtected(const CommunicationChannel& channel) {
  const auto* source = std::get_if<NetworkChannelSource>(&channel.source);
  return source && (!source->machinePassword.isEmpty() || !source->channelPassword.isEmpty() ||
                    !source->groupPassword.isEmpty());
}

std::optional<QString> OnwardSharing::memberPassword(const CommunicationChannel& member,
                                                     const CommunicationGroup& group, const QString& machinePassword) {
  // A local channel goes out under its own password, which may be empty.
  if (const auto* local = std::get_if<LocalAudioSource>(&member.source)) return local->channelPassword;
  if (!isProtected(member)) return QString();
  // The group's password guards a direct subscription to the channel as well.
  if (!group.groupPassword.isEmpty()) return group.groupPassword;
  // An empty result still permits sharing: the machine password is the lock here.
  if (!machinePassword.isEmpty()) return QString();
  return std::nullopt;
}

QList<CommunicationChannel> OnwardSharing::withheldChannels(const QList<CommunicationItem>& items,
                                                            const QString& machinePassword) {
  QSet<QUuid> withheld;
  QSet<QUuid> passed;
  for (const auto& item : items) {
    const auto* group = item.group();
    if (!group || !group->shareOnNetwork) continue;
    for (const auto& memberID : group->channels) {
      for (const auto& candidate : items) {
        const auto* member = candidate.channel();
        if (!member || member->id != memberID) continue;
        (memberPassword(*member, *group, machinePassword) ? passed : withheld).insert(member->id);
        // Takes the first channel with this ID; an ID without a channel lands in neither set.
        break;
      }
    }
  }
  QList<CommunicationChannel> result;
  for (const auto& item : items) {
    const auto* channel = item.channel();
    // One group that can carry the channel is enough: withheld from an open group but passed by
    // one with a password, it isn't listed.
    if (channel && withheld.contains(channel->id) && !passed.contains(channel->id)) result.append(*channel);
  }
  return result;
}

}  // namespace quorvel
