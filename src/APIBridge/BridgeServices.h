#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Automation/Automation.h"
#include "Automation/AutomationEvent.h"
#include "Control/MIDIValues.h"
#include "Control/MIDITransport.h"
#include "Control/OSCMessage.h"
#include "Data/OSCDestination.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class ActivityLog;
class AutomationNotifications;

// What the bridge reaches besides the data controller. A missing piece makes its operations
// answer as if there were nothing (no devices, no activity) and its actions do nothing.
struct BridgeServices {
  QPointer<ActivityLog> activityLog;
  // The window, font and scroll notifications the windows observe.
  QPointer<AutomationNotifications> notifications;
  std::function<std::vector<AudioDeviceDescriptor>()> audioDevices;
  // Hands a run to the automation engine (test flag off); returns at once.
  std::function<void(const Automation&, const std::optional<AutomationEvent>&)> runAutomation;
  // Hands a webhook request to the automation engine, which alone matches it against the
  // automations it holds and runs them; how many have its path (none is answered 404).
  std::function<int(const WebhookAutomationEvent&)> triggerWebhook;
  std::function<void(const OSCSend&, const QList<OSCDestination>&)> sendOSC;
  std::function<void(const MIDICommand&)> sendMIDI;
  // The MIDI input and output endpoints; answered on any thread.
  std::function<void(std::function<void(std::vector<MIDIEndpoint>, std::vector<MIDIEndpoint>)>)> midiEndpoints;
  QString appVersion;
};

}  // namespace quorvel
