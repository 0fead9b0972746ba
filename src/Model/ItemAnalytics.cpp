/*
 * Turns channels, groups, configurations and device lists into property maps for usage events. The
 * functions that build the maps have no side effects, and the track functions hand their results
 * to Analytics::track, so the contents of an event can be checked without sending one. The item
 * overload picks the channel or group overload that fits.
 */
#include "Model/ItemAnalytics.h"

#include "Diagnostics/Analytics.h"
#include "Model/SessionConfiguration.h"

namespace quorvel {

QVariantMap analyticProperties(const CommunicationChannel& channel) {
  if (const auto* network = std::get_if<NetworkChannelSource>(&channel.source)) {
    return {{"Source", QStringLiteral("Network")},
            {"Has Machine Password", !network->machinePassword.isEmpty()},
            {"Has Channel Password", !network->channelPassword.isEmpty()}};
  }
  // A source that isn't a network one is taken as local; std::get throws if the variant holds
  // anything else.
  const auto& local = std::get<LocalAudioSource>(channel.source);
  // The casts give QVariant one definite integer type, whatever size type the container uses.
  return {{"Source", QStringLiteral("Local")},
          {"Manufacturer", local.device ? local.device->manufacturer : QStringLiteral("Unknown")},
          {"Input Count", static_cast<qlonglong>(local.device ? local.device->inputChannels.size() : 0)},
          {"Keyword Count", static_cast<qlonglong>(channel.keywords.size())}};
}

QVariantMap analyticProperties(const CommunicationGroup& group) {
  return {{"Count", static_cast<qlonglong>(group.channels.size())},
          {"Keyword Count", static_cast<qlonglong>(group.keywords.size())}};
}

QVariantMap analyticProperties(const CommunicationItem& item) {
  if (const auto* channel = item.channel()) return analyticProperties(*channel);
  // An item that isn't a channel must be a group, since the pointer is dereferenced unchecked.
  return analyticProperties(*item.group());
}

// Counts top-level items: one group and two channels give 3, 1 and 2, however many members the
// group names.
QVariantMap configurationAnalyticProperties(const SessionConfiguration& active, qsizetype savedConfigurationCount) {
  qlonglong groups = 0;
  qlonglong channels = 0;
  for (const auto& item : active.channels()) {
    if (item.isGroup()) ++groups;
    if (item.isChannel()) ++channels;
  }
  return {{"Total Count", static_cast<qlonglong>(active.channels().size())},
          {"Group Count", groups},
          {"Channel Count", channels},
          {"Configuration Count", static_cast<qlonglong>(savedConfigurationCount)}};
}

QList<std::pair<QString, QVariantMap>> inputDevicesChangedEvents(const std::vector<AudioDeviceDescriptor>& devices) {
  QList<std::pair<QString, QVariantMap>> events;
  // Two devices give three events, and an empty list still gives this one, with a count of 0.
  events.append({QStringLiteral("Input Devices Changed"), {{"Count", static_cast<qlonglong>(devices.size())}}});
  for (const auto& device : devices) {
    events.append({QStringLiteral("Input Device"), {{"Name", device.name}, {"Manufacturer", device.manufacturer}}});
  }
  return events;
}

void trackItemAdded(const CommunicationItem& item) {
  Analytics::track(QStringLiteral("Add Item"), analyticProperties(item));
}

void trackItemRemoved(const CommunicationItem& item) {
  Analytics::track(QStringLiteral("Remove Item"), analyticProperties(item));
}

void trackInputDevicesChanged(const std::vector<AudioDeviceDescriptor>& devices) {
  for (const auto& [name, properties] : inputDevicesChangedEvents(devices)) Analytics::track(name, properties);
}

}  // namespace quorvel
