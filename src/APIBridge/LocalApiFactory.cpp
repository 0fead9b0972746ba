/*
 * Builds the local API service from the application's parts by turning each part into callbacks
 * the bridge can call. A callback is set only when its part was given, so an empty one stands for
 * a missing part.
 */
#include "APIBridge/LocalApiFactory.h"

#include "APIBridge/LocalApiService.h"
#include "Automation/AutomationNotifications.h"
#include "Automation/AutomationsManager.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/OSCHelper.h"

namespace quorvel {

// The automations manager is held by weak pointer and tested at each call, so once it is destroyed
// runs do nothing and webhooks report 0 matches. The OSC and MIDI helpers are captured by shared
// pointer instead, which keeps them alive as long as the callbacks.
std::unique_ptr<LocalApiEvents> makeLocalApi(ActivityLog& activityLog, LocalApiParts parts) {
  LocalApiService::Options options;
  options.activityLog = &activityLog;
  options.automations = parts.automations;

  auto& bridge = options.bridge;
  bridge.activityLog = &activityLog;
  bridge.notifications = parts.notifications;
  bridge.audioDevices = std::move(parts.audioDevices);
  bridge.appVersion = parts.appVersion;
  if (QPointer<AutomationsManager> automations = parts.automations) {
    bridge.runAutomation = [automations](const Automation& automation, const std::optional<AutomationEvent>& event) {
      if (automations) automations->performActions(automation, event, false);
    };
    bridge.triggerWebhook = [automations](const WebhookAutomationEvent& request) {
      return automations ? automations->triggerWebhook(request) : 0;
    };
  }
  if (auto osc = parts.osc) {
    bridge.sendOSC = [osc](const OSCSend& send, const QList<OSCDestination>& destinations) {
      osc->send(send, destinations);
    };
  }
  if (auto midi = parts.midi) {
    bridge.sendMIDI = [midi](const MIDICommand& command) { midi->send(command); };
    bridge.midiEndpoints = [midi](auto done) { midi->endpoints(std::move(done)); };
  }
  return std::make_unique<LocalApiService>(std::move(options));
}

}  // namespace quorvel
