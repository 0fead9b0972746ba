#pragma once

#include <QString>

#include <array>

namespace quorvel {

struct AutomationTrigger;

// The kind of trigger whose template variables an editor offers. Separate from the trigger
// editor's own list of kinds.
enum class TriggerKind { message, osc, midi, httpWebhook };

inline constexpr std::array<TriggerKind, 4> kAllTriggerKinds{TriggerKind::message, TriggerKind::osc,
                                                             TriggerKind::midi, TriggerKind::httpWebhook};

// The kind of an automation's trigger.
TriggerKind triggerKind(const AutomationTrigger& trigger);

}  // namespace quorvel
