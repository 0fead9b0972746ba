/*
 * Derives the texts and symbols of a sidebar row from a configuration item, without keeping any
 * state between calls. The overloads that take a whole configuration either ask it directly or
 * build a group index for that one call, while the index overloads reuse the caller's. A subtitle
 * is put together from the item's source, with any state suffix placed last, which is where
 * stateSuffixOf looks for it.
 */
#include "UI/Sidebar/SidebarItemRules.h"

namespace quorvel {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// Null when the channel has another kind of source. The pointer leads into the channel itself, so
// it must not outlive the channel or a change of its source.
const NetworkChannelSource* networkSource(const CommunicationChannel& channel) {
  return std::get_if<NetworkChannelSource>(&channel.source);
}

}  // namespace

bool SidebarItemRules::isManagedMemberChannel(const CommunicationItem& item, const SessionConfiguration& configuration) {
  return configuration.isManagedMember(item);
}

bool SidebarItemRules::isManagedMemberChannel(const CommunicationItem& item, const ConfigurationGroupIndex& index) {
  return index.isManagedMember(item);
}

bool SidebarItemRules::isNetworkGroup(const CommunicationGroup& group, const SessionConfiguration& configuration) {
  return configuration.isNetworkGroup(group);
}

bool SidebarItemRules::isNetworkGroup(const CommunicationItem& item, const SessionConfiguration& configuration) {
  // A channel item has no group and gives false before the group is dereferenced.
  return item.group() && isNetworkGroup(*item.group(), configuration);
}

std::optional<CommunicationGroup> SidebarItemRules::parentGroup(const CommunicationItem& item,
                                                                const SessionConfiguration& configuration) {
  return parentGroup(item, ConfigurationGroupIndex(configuration));
}

std::optional<CommunicationGroup> SidebarItemRules::parentGroup(const CommunicationItem& item,
                                                                const ConfigurationGroupIndex& index) {
  if (!item.isChannel()) return std::nullopt;
  // The group is copied out, so the result stays valid after a temporary index, as in the overload
  // above, is gone.
  if (const auto* group = index.parentGroup(item.id())) return *group;
  return std::nullopt;
}

QString SidebarItemRules::title(const CommunicationItem& item) {
  if (!item.name().isEmpty()) return item.name();
  return item.isGroup() ? QStringLiteral("Group") : QStringLiteral("Channel");
}

bool SidebarItemRules::isDeviceAvailable(const AudioDeviceDescriptor& device,
                                         const std::vector<AudioDeviceDescriptor>& devices) {
  for (const AudioDeviceDescriptor& present : devices) {
    // The name also counts, so a device that returns under a new identifier is still found.
    if (present.identifier == device.identifier || present.name == device.name) return true;
  }
  return false;
}

QString SidebarItemRules::conditionSuffix(const SpeechChannelCondition& condition) {
  switch (condition.kind) {
    case SpeechChannelCondition::Kind::noInput: return kNoAudioSuffix;
    case SpeechChannelCondition::Kind::waitingForMemory: return kNoMemorySuffix;
    case SpeechChannelCondition::Kind::reconnecting:
    case SpeechChannelCondition::Kind::waitingForDevice:
    case SpeechChannelCondition::Kind::failed: return {};
  }
  // Every listed kind returns above; this covers only a value outside the enumeration.
  return {};
}

QString SidebarItemRules::stateSuffixOf(const QString& subtitle) {
  // The suffix is returned with its leading space: "Desk Mic: 2 (Offline)" gives " (Offline)", so
  // cutting that many characters off the end leaves "Desk Mic: 2".
  for (const QString* suffix : {&kOfflineSuffix, &kNoAudioSuffix, &kNoMemorySuffix}) {
    if (subtitle.endsWith(*suffix)) return *suffix;
  }
  return {};
}

QString SidebarItemRules::subtitle(const CommunicationItem& item, const SessionConfiguration& configuration,
                                   const std::vector<AudioDeviceDescriptor>& devices,
                                   const QList<DiscoveredService>& services) {
  return subtitle(item, ConfigurationGroupIndex(configuration), devices, services);
}

QString SidebarItemRules::subtitle(const CommunicationItem& item, const ConfigurationGroupIndex& index,
                                   const std::vector<AudioDeviceDescriptor>& devices,
                                   const QList<DiscoveredService>& services) {
  if (const CommunicationGroup* group = item.group()) {
    // Counts the ids the group lists, so an id listed twice adds two.
    const QString count = QStringLiteral("%1 Members").arg(group->channels.size());
    if (index.isNetworkGroup(*group)) {
      const auto members = index.members(*group);
      // A network group has at least one member and all have network sources, so neither first()
      // on an empty list nor a null source can occur here. The first member's machine names the
      // whole group.
      const QString machine = networkSource(members.first())->shownMachineName(services);
      if (!machine.isEmpty()) return machine + kSeparator + count;
    }
    return count;
  }
  const CommunicationChannel& channel = *item.channel();
  if (const NetworkChannelSource* source = networkSource(channel)) {
    const QString machine = source->shownMachineName(services);
    QString text;
    // Machine "Studio" with channel "Desk" gives "Studio: Desk"; when one of the two is empty the
    // other stands alone, without the colon.
    if (!machine.isEmpty() && !source->channelName.isEmpty()) {
      text = machine + QStringLiteral(": ") + source->channelName;
    } else if (!machine.isEmpty()) {
      text = machine;
    } else if (!source->channelName.isEmpty()) {
      text = source->channelName;
    } else {
      text = QStringLiteral("Not Configured");
    }
    // Only a channel with a group id gets its parent group's name added, as in "Studio: Desk ·
    // Team"; an unnamed or absent parent adds nothing.
    if (!source->groupID.isEmpty()) {
      if (const auto* group = index.parentGroup(item.id()); group && !group->name.isEmpty()) text += kSeparator + group->name;
    }
    return text;
  }
  // std::get throws when the variant holds something else, so the network case has to return
  // before this.
  const LocalAudioSource& local = std::get<LocalAudioSource>(channel.source);
  if (!local.device) return channel.typingEnabled ? QStringLiteral("Typing Only") : QStringLiteral("No Input");
  QString text = local.device->name;
  if (local.channel) text += QStringLiteral(": ") + local.channel->displayNumber();
  // Must stay the last addition, since stateSuffixOf compares only the end of the text.
  if (!isDeviceAvailable(*local.device, devices)) text += kOfflineSuffix;
  return text;
}

// Reconnecting and connecting look the same, and so do error and disconnected. Connected shares
// its symbol with the two waiting states, so the tone alone tells them apart.
SidebarItemRules::Indicator SidebarItemRules::stateIndicator(const NetworkConnectionState& state) {
  using Kind = NetworkConnectionState::Kind;
  switch (state.kind) {
    case Kind::reconnecting: return {QStringLiteral("network"), Tone::warning, {}};
    case Kind::error:
    case Kind::disconnected: return {QStringLiteral("network.slash"), Tone::error, {}};
    case Kind::connecting: return {QStringLiteral("network"), Tone::warning, {}};
    case Kind::connected: return {QStringLiteral("network"), Tone::success, {}};
  }
  return {};
}

}  // namespace quorvel
