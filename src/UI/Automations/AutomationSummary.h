#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace quorvel {

// The one-line texts the automation list shows for a trigger and for the steps. Channel and
// group ids are turned into the names the configuration gives them now, so a rename shows at
// once.
struct AutomationSummary {
  // The name of the first channel or group of the configuration with the id.
  static std::optional<QString> itemName(const QUuid& id, const SessionConfiguration& configuration);

  // "Message received on any channel with keywords "fire", "alarm"", "MIDI: Pad; Note On; ...",
  // "OSC: /cue/*", "HTTP Webhook: /api/v1/webhooks/<path>".
  static QString trigger(const AutomationTrigger& trigger, const SessionConfiguration& configuration);
  static QString action(const AutomationAction& action, const SessionConfiguration& configuration);
  // The action, " after ", the delay with one fraction digit and "s".
  static QString step(const SequencedAutomationAction& step, const SessionConfiguration& configuration);
  // The steps in order, joined by ", "; empty without steps.
  static QString steps(const std::vector<SequencedAutomationAction>& steps, const SessionConfiguration& configuration);
};

}  // namespace quorvel
