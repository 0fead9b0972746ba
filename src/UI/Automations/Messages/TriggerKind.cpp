/*
 * Tests a trigger for MIDI, OSC and webhook in that order and falls back to message when none is
 * set.
 */
#include "UI/Automations/Messages/TriggerKind.h"

#include "Automation/Automation.h"

namespace quorvel {

TriggerKind triggerKind(const AutomationTrigger& trigger) {
  if (trigger.midi()) return TriggerKind::midi;
  if (trigger.osc()) return TriggerKind::osc;
  if (trigger.httpWebhook()) return TriggerKind::httpWebhook;
  return TriggerKind::message;
}

}  // namespace quorvel
