/*
 * Carries out commands by turning them into signals on the notifications object, or into calls on
 * the automations manager. Command types from the control side are first translated into the
 * automation payloads those signals carry. The origin of a command matters for just two of them,
 * sending text and running an automation, where it decides how the manager is involved. Without a
 * notifications object the signal-based commands do nothing, and without a manager no automation
 * is run.
 */
#include "Automation/AutomationCommandEffects.h"

#include "Automation/AutomationsManager.h"

namespace quorvel {

AutomationCommandEffects::AutomationCommandEffects(AutomationNotifications* notifications, AutomationsManager* manager)
    : notifications_(notifications), manager_(manager) {}

AutomationTarget AutomationCommandEffects::automationTarget(const OSCCommandTarget& target) {
  switch (target.kind) {
    case OSCCommandTarget::Kind::all: return AutomationTarget::all();
    case OSCCommandTarget::Kind::selected: return AutomationTarget::selected();
    // The id is read for this kind alone; the other kinds ignore whatever channelID holds.
    case OSCCommandTarget::Kind::channel: return AutomationTarget::channel(target.channelID);
  }
  // Reached only when kind holds a value outside the enumerators; it then addresses all channels.
  return AutomationTarget::all();
}

void AutomationCommandEffects::selectNextChannel() {
  if (notifications_) emit notifications_->selectNextChannelAction();
}
void AutomationCommandEffects::selectPreviousChannel() {
  if (notifications_) emit notifications_->selectPreviousChannelAction();
}
void AutomationCommandEffects::selectChannel(const QUuid& itemID) {
  if (notifications_) emit notifications_->selectChannelAction(itemID);
}
void AutomationCommandEffects::scrollTranscriptUp() {
  if (notifications_) emit notifications_->scrollTranscriptUpAction();
}
void AutomationCommandEffects::scrollTranscriptDown() {
  if (notifications_) emit notifications_->scrollTranscriptDownAction();
}
void AutomationCommandEffects::scrollTranscriptToCurrent() {
  if (notifications_) emit notifications_->scrollTranscriptCurrentAction();
}
void AutomationCommandEffects::showWindow() {
  if (notifications_) emit notifications_->showWindowAction();
}
void AutomationCommandEffects::hideWindow() {
  if (notifications_) emit notifications_->hideWindowAction();
}
void AutomationCommandEffects::flashWindow(const OSCFlashRequest& flash) {
  if (!notifications_) return;
  // Fields the request does not set here keep the payload's defaults: a fresh id, white, font size
  // 34, no cooldown and timed mode.
  FlashWindowPayload payload;
  payload.text = flash.text;
  payload.duration = flash.duration;
  // Goes into a Clamped field that was set up with the range 1 to 10.
  payload.repeats = flash.repeats;
  emit notifications_->flashWindowAction(payload);
}
void AutomationCommandEffects::increaseFontSize() {
  if (notifications_) emit notifications_->increaseFontSizeAction();
}
void AutomationCommandEffects::decreaseFontSize() {
  if (notifications_) emit notifications_->decreaseFontSizeAction();
}
void AutomationCommandEffects::clearTranscript(const OSCCommandTarget& target) {
  // Wraps the translated target in the payload that a clear step of an automation also uses, so
  // the signal has one form for both.
  if (notifications_) emit notifications_->clearTranscriptAction(ClearTranscriptPayload{automationTarget(target)});
}
void AutomationCommandEffects::markTranscriptAsRead(const OSCCommandTarget& target) {
  if (notifications_)
    emit notifications_->markTranscriptAsReadAction(MarkTranscriptAsReadPayload{automationTarget(target)});
}
void AutomationCommandEffects::sendTextToChannel(const OSCCommandTarget& target, const QString& text,
                                                 OSCCommandOrigin origin) {
  // Checked once up front, because the lambda below uses the pointer without testing it.
  if (!notifications_) return;
  // Captures by reference, so it is valid only while this call is running and must not be stored.
  // It goes through the manager only for text from outside; with no manager, outside text is
  // posted directly, just like the program's own.
  const auto post = [&] {
    emit notifications_->sendTextToChannelAction(SendTextToChannelRequest{automationTarget(target), text});
  };
  // A controller's text is a person's; what this program sent itself is an automation's text,
  // like that of a send-text step.
  if (manager_ && origin == OSCCommandOrigin::outside)
    manager_->postControllerText(post);
  else
    post();
}
// Translates the origin into the manager's run cause: thisProgram becomes automation, and every
// other origin counts as outside. Without a manager the command is dropped.
void AutomationCommandEffects::performAutomation(const QVAutomation& automation, OSCCommandOrigin origin) {
  if (manager_)
    manager_->performAutomation(automation, origin == OSCCommandOrigin::thisProgram
                                                ? AutomationsManager::RunCause::automation
                                                : AutomationsManager::RunCause::outside);
}

}  // namespace quorvel
