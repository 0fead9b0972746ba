#include "Automation/AutomationCommandEffects.h"

#include "Automation/AutomationsManager.h"

namespace quorvel {

AutomationCommandEffects::AutomationCommandEffects(AutomationNotifications* notifications, AutomationsManager* manager)
    : notifications_(notifications), manager_(manager) {}

AutomationTarget AutomationCommandEffects::automationTarget(const OscCommandTarget& target) {
  switch (target.kind) {
    case OscCommandTarget::Kind::all: return AutomationTarget::all();
    case OscCommandTarget::Kind::selected: return AutomationTarget::selected();
    case OscCommandTarget::Kind::channel: return AutomationTarget::channel(target.channelID);
  }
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
void AutomationCommandEffects::flashWindow(const OscFlashRequest& flash) {
  if (!notifications_) return;
  FlashWindowPayload payload;
  payload.text = flash.text;
  payload.duration = flash.duration;
  payload.repeats = flash.repeats;
  emit notifications_->flashWindowAction(payload);
}
void AutomationCommandEffects::increaseFontSize() {
  if (notifications_) emit notifications_->increaseFontSizeAction();
}
void AutomationCommandEffects::decreaseFontSize() {
  if (notifications_) emit notifications_->decreaseFontSizeAction();
}
void AutomationCommandEffects::clearTranscript(const OscCommandTarget& target) {
  if (notifications_) emit notifications_->clearTranscriptAction(ClearTranscriptPayload{automationTarget(target)});
}
void AutomationCommandEffects::markTranscriptAsRead(const OscCommandTarget& target) {
  if (notifications_)
    emit notifications_->markTranscriptAsReadAction(MarkTranscriptAsReadPayload{automationTarget(target)});
}
void AutomationCommandEffects::sendTextToChannel(const OscCommandTarget& target, const QString& text,
                                                 OscCommandOrigin origin) {
  if (!notifications_) return;
  const auto post = [&] {
    emit notifications_->sendTextToChannelAction(SendTextToChannelRequest{automationTarget(target), text});
  };
  // A controller's text is a person's; what this program sent itself is an automation's text,
  // like that of a send-text step.
  if (manager_ && origin == OscCommandOrigin::outside)
    manager_->postControllerText(post);
  else
    post();
}
void AutomationCommandEffects::performAutomation(const QVAutomation& automation, OscCommandOrigin origin) {
  if (manager_)
    manager_->performAutomation(automation, origin == OscCommandOrigin::thisProgram
                                                ? AutomationsManager::RunCause::automation
                                                : AutomationsManager::RunCause::outside);
}

}  // namespace quorvel
