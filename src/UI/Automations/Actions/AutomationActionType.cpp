/*
 * Maps each action kind to its title and its starting action, and maps an existing action back to
 * its kind. Both directions rest on position: an enumerator's number, its place in
 * kAllAutomationActionTypes, its title and its variant alternative must all agree. A new kind
 * therefore has to go into the same place in every one of these lists.
 */
#include "UI/Automations/Actions/AutomationActionType.h"

#include <cstddef>
#include <iterator>

namespace quorvel {

// This compares counts only. Two alternatives swapped in the variant would still compile, and
// actionType() would then report the wrong kind.
static_assert(kAllAutomationActionTypes.size() == std::variant_size_v<AutomationAction::Value>,
              "one kind per action alternative");

QString title(AutomationActionType type) {
  static const char* const titles[] = {
      "Flash Window",
      "Show Window",
      "Hide Window",
      "Select Channel",
      "Select Previous Channel",
      "Select Next Channel",
      "Scroll Transcript Up",
      "Scroll Transcript Down",
      "Scroll Transcript to Current",
      "Clear Transcript",
      "Mark Transcript As Read",
      "Increase Font Size",
      "Decrease Font Size",
      "Send MIDI Command",
      "Send OSC Message",
      "Send Text to Channel",
      "HTTP Request",
  };
  static_assert(std::size(titles) == kAllAutomationActionTypes.size());
  // The enumerator's number is the index: flashWindow is 0 and httpRequest is 16, the last of the
  // 17 titles. The assertion above catches a missing title, not a misplaced one.
  return QString::fromLatin1(titles[static_cast<std::size_t>(type)]);
}

AutomationAction defaultAction(AutomationActionType type) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added without a starting action.
  switch (type) {
    case AutomationActionType::flashWindow: return {FlashWindowPayload{}};
    case AutomationActionType::showWindow: return {AutomationAction::ShowWindow{}};
    case AutomationActionType::hideWindow: return {AutomationAction::HideWindow{}};
    // A fresh random id matches no existing channel, so ChannelSelectionActionView shows its
    // placeholder until a channel is picked.
    case AutomationActionType::selectChannel: return {AutomationAction::SelectChannel{QUuid::createUuid()}};
    case AutomationActionType::selectPreviousChannel: return {AutomationAction::SelectPreviousChannel{}};
    case AutomationActionType::selectNextChannel: return {AutomationAction::SelectNextChannel{}};
    case AutomationActionType::scrollTranscriptUp: return {AutomationAction::ScrollTranscriptUp{}};
    case AutomationActionType::scrollTranscriptDown: return {AutomationAction::ScrollTranscriptDown{}};
    case AutomationActionType::scrollTranscriptToCurrent: return {AutomationAction::ScrollTranscriptToCurrent{}};
    case AutomationActionType::clearTranscript: return {ClearTranscriptPayload{AutomationTarget::all()}};
    case AutomationActionType::markTranscriptAsRead: return {MarkTranscriptAsReadPayload{AutomationTarget::all()}};
    case AutomationActionType::increaseTranscriptFontSize: return {AutomationAction::IncreaseTranscriptFontSize{}};
    case AutomationActionType::decreaseTranscriptFontSize: return {AutomationAction::DecreaseTranscriptFontSize{}};
    case AutomationActionType::midi: return {MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 0, 0)}};
    case AutomationActionType::osc: {
      OSCSend send;
      send.message.addressPattern = QStringLiteral("/");
      return {send};
    }
    case AutomationActionType::sendTextToChannel:
      return {SendTextToChannelPayload{AutomationTarget::selected(), QStringLiteral("{value}")}};
    case AutomationActionType::httpRequest: return {HTTPRequestPayload{}};
  }
  // Reached only when the value is none of the enumerators, such as one cast from a stray integer.
  return {FlashWindowPayload{}};
}

AutomationActionType actionType(const AutomationAction& action) {
  // The alternatives of AutomationAction::Value are declared in the order of the kinds.
  return kAllAutomationActionTypes[action.value.index()];
}

}  // namespace quorvel
