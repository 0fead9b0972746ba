/*
 * Turns calls from the OSC command handling into posts on the action center and signals of the
 * transcript command center. Both are held weakly and checked before use, so a command that
 * arrives after its receiver is gone has no effect. Targets are first translated by channelTarget,
 * and channel IDs and targeted commands travel inside a QVariant. Automations take a separate
 * path, through the runner given to setAutomationRunner.
 */
#include "App/ShellCommandEffects.h"

#include "UI/Shell/ActionCenter.h"
#include "UI/Transcript/TranscriptCommands.h"

namespace quorvel {

namespace {

// Only the channel kind reads channelID. A kind outside the enumerators ends at the last return
// and addresses all channels.
ChannelTarget channelTarget(const OscCommandTarget& target) {
  switch (target.kind) {
    case OscCommandTarget::Kind::all: return ChannelTarget::all();
    case OscCommandTarget::Kind::selected: return ChannelTarget::selected();
    case OscCommandTarget::Kind::channel: return ChannelTarget::item(target.channelID);
  }
  return ChannelTarget::all();
}

}  // namespace

// Either pointer may be null; the commands that depend on it then do nothing, while the others
// still work.
ShellCommandEffects::ShellCommandEffects(ActionCenter* actions, TranscriptCommandCenter* transcripts)
    : actions_(actions), transcripts_(transcripts) {}

void ShellCommandEffects::selectNextChannel() {
  if (actions_) actions_->postSelectNextChannel();
}
void ShellCommandEffects::selectPreviousChannel() {
  if (actions_) actions_->postSelectPreviousChannel();
}
void ShellCommandEffects::selectChannel(const QUuid& itemID) {
  if (actions_) actions_->postSelectChannel(QVariant::fromValue(itemID));
}
void ShellCommandEffects::showWindow() {
  if (actions_) actions_->postShowWindow();
}
void ShellCommandEffects::hideWindow() {
  if (actions_) actions_->postHideWindow();
}

void ShellCommandEffects::flashWindow(const OscFlashRequest& flash) {
  if (!actions_) return;
  // Only text, duration and repeats come from the request. The remaining fields keep what a newly
  // made action holds, unlike in flashAction in NotificationRouting.cpp, which sets them from its
  // payload.
  FlashWindowAction action;
  action.text = flash.text;
  action.duration = flash.duration;
  action.repeats = FlashWindowAction::clampedRepeats(flash.repeats);
  actions_->postFlashWindow(action);
}

void ShellCommandEffects::scrollTranscriptUp() {
  if (transcripts_) emit transcripts_->scrollTranscriptUpAction();
}
void ShellCommandEffects::scrollTranscriptDown() {
  if (transcripts_) emit transcripts_->scrollTranscriptDownAction();
}
void ShellCommandEffects::scrollTranscriptToCurrent() {
  if (transcripts_) emit transcripts_->scrollTranscriptCurrentAction();
}
void ShellCommandEffects::increaseFontSize() {
  if (transcripts_) emit transcripts_->increaseFontSizeAction();
}
void ShellCommandEffects::decreaseFontSize() {
  if (transcripts_) emit transcripts_->decreaseFontSizeAction();
}

void ShellCommandEffects::clearTranscript(const OscCommandTarget& target) {
  if (transcripts_) emit transcripts_->clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{channelTarget(target)}));
}

void ShellCommandEffects::markTranscriptAsRead(const OscCommandTarget& target) {
  if (!transcripts_) return;
  emit transcripts_->markTranscriptAsReadAction(QVariant::fromValue(MarkTranscriptAsReadCommand{channelTarget(target)}));
}

// The text is forwarded unchanged, even when empty.
void ShellCommandEffects::sendTextToChannel(const OscCommandTarget& target, const QString& text) {
  if (!transcripts_) return;
  emit transcripts_->sendTextToChannelAction(QVariant::fromValue(SendTextToChannelCommand{channelTarget(target), text}));
}

// Calling an empty std::function would throw std::bad_function_call, so the check is what makes
// the command harmless before a runner is set.
void ShellCommandEffects::performAutomation(const QVAutomation& automation) {
  if (runAutomation_) runAutomation_(automation);
}

}  // namespace quorvel
