/*
 * Builds the readable text for automations and their triggers, the automation a new entry starts
 * from, and the list of MIDI devices that triggers name. An automation's text is put together from
 * its name, its trigger's text and the text of each step in order. The log variant follows the
 * same layout but rewrites HTTP steps so that less of their address is shown.
 */
#include "Automation/Automation.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Control/FloatText.h"

#include <QUrl>

namespace quorvel {

QString MessageFilter::description() const {
  // With no channel and the keywords "go" and "stop" this gives "Channel ID: Any, Keywords:
  // go,stop".
  return QStringLiteral("Channel ID: ") + (channelID ? UuidRawValue::toText(*channelID) : QStringLiteral("Any")) +
         QStringLiteral(", Keywords: ") + keywords.join(QLatin1Char(','));
}

QString AutomationTrigger::kindName() const {
  // The cases follow the order of the alternatives in AutomationTrigger::Value, so reordering the
  // variant means changing them too.
  switch (value.index()) {
    case 0: return QStringLiteral("Message");
    case 1: return QStringLiteral("MIDI");
    case 2: return QStringLiteral("OSC");
    default: return QStringLiteral("HTTP Webhook");
  }
}

QString AutomationTrigger::description() const {
  if (const auto* filter = message()) return QStringLiteral("Message with filters: ") + filter->description();
  if (const auto* command = midi()) return QStringLiteral("MIDI: ") + command->description();
  if (const auto* trigger = osc()) return QStringLiteral("OSC: ") + trigger->addressPattern;
  // The pointer can be dereferenced unchecked because the three other alternatives were ruled out
  // above.
  return QStringLiteral("HTTP Webhook: /api/v1/webhooks/") + httpWebhook()->path;
}

QString description(AutomationExecutionPolicy policy) {
  return policy == AutomationExecutionPolicy::cancelAndRestart ? QStringLiteral("Cancel And Restart")
                                                               : QStringLiteral("Ignore If Running");
}

Automation Automation::makeNew(const QUuid& id) {
  Automation automation;
  automation.id = id;
  automation.name = QStringLiteral("Automation Name");
  automation.enable = true;
  automation.trigger = AutomationTrigger{MessageFilter{}};
  automation.actions.push_back(SequencedAutomationAction{QUuid::createUuid(), 0, AutomationAction{FlashWindowPayload{}}});
  automation.executionPolicy = AutomationExecutionPolicy::cancelAndRestart;
  return automation;
}

QString Automation::description() const {
  QStringList steps;
  for (const auto& step : actions) steps << step.description();
  return name + QStringLiteral(" - ") + trigger.description() + QStringLiteral(" -> ") + steps.join(QStringLiteral(", "));
}

QString Automation::logDescription() const {
  QStringList steps;
  for (const auto& step : actions) {
    // Only HTTP steps get their own text here; it mirrors the layout of
    // SequencedAutomationAction::description(), so a change to one belongs in the other. Headers
    // and body appear in neither.
    if (const auto* request = std::get_if<HTTPRequestPayload>(&step.action.value)) {
      const QString url = QUrl(request->url).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
      steps << QStringLiteral("HTTP ") + rawValue(request->method) + QLatin1Char(' ') + url + QStringLiteral(" after ") +
                   doubleText(step.delay) + QLatin1Char('s');
    } else {
      steps << step.description();
    }
  }
  return name + QStringLiteral(" - ") + trigger.description() + QStringLiteral(" -> ") + steps.join(QStringLiteral(", "));
}

// MIDI triggers whose command names no device add nothing, so the result can be shorter than the
// number of MIDI triggers.
std::vector<MIDIDeviceIdentifier> triggerMIDIDevices(const std::vector<Automation>& automations) {
  std::vector<MIDIDeviceIdentifier> devices;
  for (const auto& automation : automations)
    if (const auto* command = automation.trigger.midi(); command && command->device) devices.push_back(*command->device);
  return devices;
}

}  // namespace quorvel
