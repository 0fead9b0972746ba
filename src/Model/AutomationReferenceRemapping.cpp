/*
 * Replaces channel UUIDs inside automations by looking each one up in a map from old to new
 * identifiers. The list version works on a copy and handles the message filter itself, then passes
 * each step's action to the single-action version, which edits in place. Both end in remapUUID,
 * where a reference is either replaced or left alone.
 */
#include "Model/AutomationReferenceRemapping.h"

#include "DocumentSchema/PlatformConversions.h"

namespace quorvel {

namespace {

// The lookup uses the parsed UUID, so the stored spelling does not matter. It is done once per
// call: with A to B and B to C in the map, A becomes B.
void remapUUID(QVUUID& reference, const ItemIDMap& idMap) {
  const auto id = foundationUUID(reference);
  if (!id) return;
  const auto entry = idMap.constFind(*id);
  if (entry == idMap.cend()) return;
  reference = makeUUID(*entry);
}

// Without the presence test, mutable_channel_id() would give an action with no channel an empty
// reference.
template <class TargetAction>
void remapTarget(TargetAction& action, const ItemIDMap& idMap) {
  if (action.has_channel_id()) remapUUID(*action.mutable_channel_id(), idMap);
}

}  // namespace

void remapChannelReferences(QVAutomationAction& action, const ItemIDMap& idMap) {
  switch (action.action_case()) {
    case QVAutomationAction::kSelectChannel:
      if (action.select_channel().has_channel_id()) {
        remapUUID(*action.mutable_select_channel()->mutable_channel_id(), idMap);
      }
      break;
    case QVAutomationAction::kClearTranscript:
      remapTarget(*action.mutable_clear_transcript(), idMap);
      break;
    case QVAutomationAction::kMarkTranscriptAsRead:
      remapTarget(*action.mutable_mark_transcript_as_read(), idMap);
      break;
    case QVAutomationAction::kSendTextToChannel:
      remapTarget(*action.mutable_send_text_to_channel(), idMap);
      break;
    default:
      break;
  }
}

QList<QVAutomation> remapChannelReferences(const QList<QVAutomation>& automations, const ItemIDMap& idMap) {
  // The list shares its data until the loop below asks for mutable access, which detaches it, so
  // the caller's automations stay unchanged.
  QList<QVAutomation> result = automations;
  for (auto& automation : result) {
    // Checked through read-only accessors, so a trigger of another kind or one without a filter is
    // not altered by the test.
    if (automation.trigger().has_message_received() && automation.trigger().message_received().has_filter() &&
        automation.trigger().message_received().filter().has_filter_channel_id()) {
      remapUUID(*automation.mutable_trigger()->mutable_message_received()->mutable_filter()->mutable_filter_channel_id(),
                idMap);
    }
    for (auto& step : *automation.mutable_actions()) {
      if (step.has_action()) remapChannelReferences(*step.mutable_action(), idMap);
    }
    // The older single action, should a stored automation still carry one.
    if (automation.has_action()) remapChannelReferences(*automation.mutable_action(), idMap);
  }
  return result;
}

}  // namespace quorvel
