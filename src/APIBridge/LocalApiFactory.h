#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Data/LocalApiEvents.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class ActivityLog;
class AutomationNotifications;
class AutomationsManager;
class MIDIHelper;
class OSCHelper;

// What the application's local API works with besides the data controller; a missing part
// leaves its operations empty or without effect.
struct LocalApiParts {
  AutomationsManager* automations = nullptr;
  AutomationNotifications* notifications = nullptr;
  std::shared_ptr<OSCHelper> osc;
  std::shared_ptr<MIDIHelper> midi;
  std::function<std::vector<AudioDeviceDescriptor>()> audioDevices;
  QString appVersion;
};

// The application's local API, to be handed to the data controller as `services.localApi`;
// the controller attaches itself when constructed and the API follows its settings from then.
std::unique_ptr<LocalApiEvents> makeLocalApi(ActivityLog& activityLog, LocalApiParts parts);

}  // namespace quorvel
