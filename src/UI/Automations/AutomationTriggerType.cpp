/*
 * Translates between a trigger's kind, its raw string, its label and the trigger value itself, and
 * makes the starting value for a newly chosen kind. The functions are free and hold no state. The
 * enum, the array of kinds and the alternatives of the trigger variant have to share one order,
 * because triggerType() goes from one to the other by index.
 */
#include "UI/Automations/AutomationTriggerType.h"

namespace quorvel {

QString rawValue(AutomationTriggerType type) {
  switch (type) {
    case AutomationTriggerType::message: return QStringLiteral("message");
    case AutomationTriggerType::midi: return QStringLiteral("midi");
    case AutomationTriggerType::osc: return QStringLiteral("osc");
    case AutomationTriggerType::httpWebhook: return QStringLiteral("httpWebhook");
  }
  // Reached only by a value outside the four enumerators; it reads as a message, matching the last
  // line of defaultTrigger().
  return QStringLiteral("message");
}

// Searches through rawValue() instead of keeping a second table, so the two directions cannot
// drift apart.
std::optional<AutomationTriggerType> automationTriggerType(const QString& raw) {
  for (auto type : kAllAutomationTriggerTypes) {
    if (rawValue(type) == raw) return type;
  }
  return std::nullopt;
}

QString label(AutomationTriggerType type) {
  switch (type) {
    case AutomationTriggerType::message: return QStringLiteral("Message Received");
    case AutomationTriggerType::midi: return QStringLiteral("MIDI");
    case AutomationTriggerType::osc: return QStringLiteral("OSC");
    case AutomationTriggerType::httpWebhook: return QStringLiteral("HTTP Webhook");
  }
  return {};
}

// A MIDICommand has index 1 and gives midi. Reordering the variant or the array alone would give
// the wrong kind, and the std::get calls in AutomationTriggerView::rebuildEditor would then throw.
AutomationTriggerType triggerType(const AutomationTrigger& trigger) {
  // Alternatives of the trigger are in the kinds' order.
  return kAllAutomationTriggerTypes[trigger.value.index()];
}

AutomationTrigger defaultTrigger(AutomationTriggerType type) {
  switch (type) {
    case AutomationTriggerType::message: return {MessageFilter{}};
    case AutomationTriggerType::midi: return {MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 0, 0)}};
    case AutomationTriggerType::osc: return {OSCTrigger{QStringLiteral("/*"), {}}};
    case AutomationTriggerType::httpWebhook: return {AutomationTrigger::HTTPWebhook{}};
  }
  return {MessageFilter{}};
}

AutomationTrigger defaultTrigger(AutomationTriggerType type, const SessionConfiguration& configuration) {
  AutomationTrigger trigger = defaultTrigger(type);
  // Only a message trigger depends on the configuration. Without channels or groups it keeps the
  // plain default, which listens to any channel.
  if (type == AutomationTriggerType::message && !configuration.channels().isEmpty()) {
    MessageFilter filter;
    filter.channelID = configuration.channels().first().id();
    trigger.value = filter;
  }
  return trigger;
}

}  // namespace quorvel
