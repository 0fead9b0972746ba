#pragma once

#include "ApplicationAPI/APIDataSource.h"
#include "Automation/Automation.h"

#include <string>

namespace quorvel {

// Automations between the model and the local API's records. Pure functions: no
// application state is read and channel ids are not checked against channels.
struct AutomationAPIConversion {
  static APIAutomation makeAPIAutomation(const Automation& automation);
  static APIAutomationTrigger makeAPIAutomationTrigger(const AutomationTrigger& trigger);
  static APIAutomationAction makeAPIAutomationAction(const SequencedAutomationAction& step);
  static std::string actionTypeName(const AutomationAction& action);
  static std::string formatActionTarget(const AutomationTarget& target);
  static AutomationTarget parseActionTarget(const std::string& text);

  // Fail with badRequest and the reason.
  // `stored`: what an update replaces. When it is of the same kind, the result starts from it,
  // so a field the request leaves out (also one the API form never shows, such as a MIDI
  // trigger's event or a flash colour) keeps its stored value, and a record read through the
  // API and written back changes nothing. Without it, left-out fields take their defaults.
  static APIResult<AutomationTrigger> makeAutomationTrigger(const APIAutomationTrigger& trigger,
                                                            const AutomationTrigger* stored = nullptr);
  static APIResult<SequencedAutomationAction> makeSequencedAction(const APIAutomationAction& action,
                                                                  const SequencedAutomationAction* stored = nullptr);
  static std::string triggerTypeName(const AutomationTrigger& trigger);

  static std::string policyText(AutomationExecutionPolicy policy);
  // Exactly "ignoreIfRunning" gives ignoreIfRunning; every other text cancelAndRestart.
  static AutomationExecutionPolicy policy(const std::string& text);
};

}  // namespace quorvel
