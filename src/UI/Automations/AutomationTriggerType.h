#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"

#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// The kinds of trigger the trigger editor offers, in its order.
enum class AutomationTriggerType { message, midi, osc, httpWebhook };

inline constexpr std::array<AutomationTriggerType, 4> kAllAutomationTriggerTypes{
    AutomationTriggerType::message, AutomationTriggerType::midi, AutomationTriggerType::osc,
    AutomationTriggerType::httpWebhook};

// "message", "midi", "osc", "httpWebhook".
QString rawValue(AutomationTriggerType type);
// Exactly one of the four raw values, case-sensitive; none for anything else.
std::optional<AutomationTriggerType> automationTriggerType(const QString& raw);
// "Message Received", "MIDI", "OSC", "HTTP Webhook".
QString label(AutomationTriggerType type);
// The kind of a trigger, by its case only.
AutomationTriggerType triggerType(const AutomationTrigger& trigger);
// A message trigger on any channel without keywords; a note-on 0/0/0 with no device; the
// address "/*" without argument filters; an empty webhook path.
AutomationTrigger defaultTrigger(AutomationTriggerType type);
// The default, with a new message trigger listening to the configuration's first channel or
// group when it has one.
AutomationTrigger defaultTrigger(AutomationTriggerType type, const SessionConfiguration& configuration);

}  // namespace quorvel
