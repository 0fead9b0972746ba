#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Model/CommunicationItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <vector>

#include <utility>

namespace quorvel {

class SessionConfiguration;

// What a usage event says about a channel or group. Only device names and manufacturers
// are user text; passwords contribute only whether they are set.
QVariantMap analyticProperties(const CommunicationChannel& channel);
QVariantMap analyticProperties(const CommunicationGroup& group);
QVariantMap analyticProperties(const CommunicationItem& item);

// "Total Count", "Group Count", "Channel Count" of the active configuration and
// "Configuration Count" of the saved ones.
QVariantMap configurationAnalyticProperties(const SessionConfiguration& active,
                                                   qsizetype savedConfigurationCount);

// The events a device-list change sends: "Input Devices Changed" with "Count", then one
// "Input Device" per device with "Name" and "Manufacturer".
QList<std::pair<QString, QVariantMap>> inputDevicesChangedEvents(
    const std::vector<AudioDeviceDescriptor>& devices);

void trackItemAdded(const CommunicationItem& item);
void trackItemRemoved(const CommunicationItem& item);
void trackInputDevicesChanged(const std::vector<AudioDeviceDescriptor>& devices);

}  // namespace quorvel
