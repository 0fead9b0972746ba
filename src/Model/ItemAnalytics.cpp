#include "Model/ItemAnalytics.h"

#include "Model/SessionConfiguration.h"

namespace quorvel {

AnalyticProperties analyticProperties(const CommunicationChannel& channel) {
  if (const auto* network = std::get_if<NetworkChannelSource>(&channel.source)) {
    return {{"Source", std::string("Network")},
            {"Has Machine Password", !network->machinePassword.isEmpty()},
            {"Has Channel Password", !network->channelPassword.isEmpty()}};
  }
  const auto& local = std::get<LocalAudioSource>(channel.source);
  return {{"Source", std::string("Local")},
          {"Manufacturer", local.device ? local.device->manufacturer.toStdString() : std::string("Unknown")},
          {"Input Count", static_cast<std::int64_t>(local.device ? local.device->inputChannels.size() : 0)},
          {"Keyword Count", static_cast<std::int64_t>(channel.keywords.size())}};
}

AnalyticProperties analyticProperties(const CommunicationGroup& group) {
  return {{"Count", static_cast<std::int64_t>(group.channels.size())},
          {"Keyword Count", static_cast<std::int64_t>(group.keywords.size())}};
}

AnalyticProperties analyticProperties(const CommunicationItem& item) {
  if (const auto* channel = item.channel()) return analyticProperties(*channel);
  return analyticProperties(*item.group());
}

AnalyticProperties configurationAnalyticProperties(const SessionConfiguration& active,
                                                   qsizetype savedConfigurationCount) {
  std::int64_t groups = 0;
  std::int64_t channels = 0;
  for (const auto& item : active.channels()) {
    if (item.isGroup()) ++groups;
    if (item.isChannel()) ++channels;
  }
  return {{"Total Count", static_cast<std::int64_t>(active.channels().size())},
          {"Group Count", groups},
          {"Channel Count", channels},
          {"Configuration Count", static_cast<std::int64_t>(savedConfigurationCount)}};
}

QList<std::pair<std::string, AnalyticProperties>> inputDevicesChangedEvents(
    const std::vector<AudioDeviceDescriptor>& devices) {
  QList<std::pair<std::string, AnalyticProperties>> events;
  events.append({"Input Devices Changed", {{"Count", static_cast<std::int64_t>(devices.size())}}});
  for (const auto& device : devices) {
    events.append({"Input Device",
                   {{"Name", device.name.toStdString()}, {"Manufacturer", device.manufacturer.toStdString()}}});
  }
  return events;
}

void trackItemAdded(const CommunicationItem& item) { trackUsageEvent("Add Item", analyticProperties(item)); }

void trackItemRemoved(const CommunicationItem& item) { trackUsageEvent("Remove Item", analyticProperties(item)); }

void trackInputDevicesChanged(const std::vector<AudioDeviceDescriptor>& devices) {
  for (const auto& [name, properties] : inputDevicesChangedEvents(devices)) trackUsageEvent(name, properties);
}

}  // namespace quorvel
