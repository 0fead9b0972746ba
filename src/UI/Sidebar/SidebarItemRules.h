#pragma once

#include "Data/SpeechChannelCondition.h"
#include "UI/Helpers/StatusColors.h"

#include "Model/AudioDeviceDescriptor.h"
#include "Model/ConfigurationGroupIndex.h"
#include "Model/DiscoveredService.h"
#include "Model/SessionConfiguration.h"
#include "UI/Sidebar/NetworkConnectionState.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// What a sidebar row shows and how items may be removed, derived from the configuration.
struct SidebarItemRules {
  // A channel subscribed through another machine's shared group that a network group still lists.
  static bool isManagedMemberChannel(const CommunicationItem& item, const SessionConfiguration& configuration);
  // The same questions against the configuration's group index, for per-row use: no pass
  // over the whole configuration per row.
  static bool isManagedMemberChannel(const CommunicationItem& item, const ConfigurationGroupIndex& index);
  // A group whose resolvable members are at least one, all with a network source.
  static bool isNetworkGroup(const CommunicationGroup& group, const SessionConfiguration& configuration);
  static bool isNetworkGroup(const CommunicationItem& item, const SessionConfiguration& configuration);
  // The first group that lists the channel.
  static std::optional<CommunicationGroup> parentGroup(const CommunicationItem& item,
                                                       const SessionConfiguration& configuration);
  static std::optional<CommunicationGroup> parentGroup(const CommunicationItem& item, const ConfigurationGroupIndex& index);
  // The name, or "Group" / "Channel" when it is empty.
  static QString title(const CommunicationItem& item);
  // Where the item's audio or text comes from.
  // Ends a subtitle whose input device is not connected.
  static inline const QString kOfflineSuffix = QStringLiteral(" (Offline)");
  // A network channel or group names its publisher as the source picker does, by the machines
  // discovery lists in `services`.
  static QString subtitle(const CommunicationItem& item, const SessionConfiguration& configuration,
                          const std::vector<AudioDeviceDescriptor>& devices,
                          const QList<DiscoveredService>& services = {});
  static QString subtitle(const CommunicationItem& item, const ConfigurationGroupIndex& index,
                          const std::vector<AudioDeviceDescriptor>& devices,
                          const QList<DiscoveredService>& services = {});
  // Ends the subtitle of a running channel whose input delivers nothing, or of one waiting for
  // memory for its speech helper; empty for other conditions (their colour tells them).
  static QString conditionSuffix(const SpeechChannelCondition& condition);
  static inline const QString kNoAudioSuffix = QStringLiteral(" (No Audio)");
  static inline const QString kNoMemorySuffix = QStringLiteral(" (Not Enough Memory)");
  // The state a subtitle ends with (one of the suffixes above), which a narrow row keeps
  // whole; empty when it ends with none.
  static QString stateSuffixOf(const QString& subtitle);
  // A device is present when one is listed with its identifier, else with its name.
  static bool isDeviceAvailable(const AudioDeviceDescriptor& device, const std::vector<AudioDeviceDescriptor>& devices);
  // The state symbol of a network channel or group.
  struct Indicator {
    QString symbol;
    Tone tone = Tone::secondary;
    QString text;  // a consumer count, or empty
    bool operator==(const Indicator&) const = default;
  };
  static Indicator stateIndicator(const NetworkConnectionState& state);
};

}  // namespace quorvel
