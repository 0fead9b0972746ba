#pragma once

#include "Automation/AutomationAction.h"

#include <QString>

#include <array>

namespace quorvel {

// The kinds of step an automation can perform, in the order the editors offer them. Each kind
// is exactly one alternative of AutomationAction::Value (same position).
enum class AutomationActionType {
  flashWindow,
  showWindow,
  hideWindow,
  selectChannel,
  selectPreviousChannel,
  selectNextChannel,
  scrollTranscriptUp,
  scrollTranscriptDown,
  scrollTranscriptToCurrent,
  clearTranscript,
  markTranscriptAsRead,
  increaseTranscriptFontSize,
  decreaseTranscriptFontSize,
  midi,
  osc,
  sendTextToChannel,
  httpRequest,
};

inline constexpr std::array<AutomationActionType, 17> kAllAutomationActionTypes{
    AutomationActionType::flashWindow,
    AutomationActionType::showWindow,
    AutomationActionType::hideWindow,
    AutomationActionType::selectChannel,
    AutomationActionType::selectPreviousChannel,
    AutomationActionType::selectNextChannel,
    AutomationActionType::scrollTranscriptUp,
    AutomationActionType::scrollTranscriptDown,
    AutomationActionType::scrollTranscriptToCurrent,
    AutomationActionType::clearTranscript,
    AutomationActionType::markTranscriptAsRead,
    AutomationActionType::increaseTranscriptFontSize,
    AutomationActionType::decreaseTranscriptFontSize,
    AutomationActionType::midi,
    AutomationActionType::osc,
    AutomationActionType::sendTextToChannel,
    AutomationActionType::httpRequest,
};

// "Flash Window", "Show Window", ... "HTTP Request": the menu and picker titles of the kinds.
QString title(AutomationActionType type);

// A new action of the kind with its starting settings; fresh identifiers on every call (the
// flash's id, the select-channel placeholder id).
AutomationAction defaultAction(AutomationActionType type);

// The kind of an action, by its alternative only.
AutomationActionType actionType(const AutomationAction& action);

}  // namespace quorvel
