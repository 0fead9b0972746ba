/*
 * Connects the signals of the automation notifications to two receivers: window and channel
 * selection actions go to the action center, while scrolling, font size and text commands are
 * re-emitted by the transcript command center. Payloads are converted on the way to the types
 * those receivers use. Nothing is stored here; the connections live until the sender or the
 * receiver is destroyed. Call it once for a given set of objects, since a second call would
 * connect everything again and double each effect.
 */
#include "App/NotificationRouting.h"

#include "Automation/AutomationNotifications.h"
#include "DocumentSchema/PlatformConversions.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Transcript/TranscriptCommands.h"

namespace quorvel {

namespace {

FlashWindowAction flashAction(const FlashWindowPayload& flash) {
  FlashWindowAction action;
  action.id = flash.id;
  action.color = displayColor(flash.color, true);
  // ShellCommandEffects::flashWindow applies the same clamp, so flashes from either route keep to
  // one range of repeats.
  action.repeats = FlashWindowAction::clampedRepeats(static_cast<int>(flash.repeats.value()));
  action.text = flash.text;
  action.fontSize = flash.fontSize;
  action.duration = flash.duration;
  action.cooldownPeriod = flash.cooldownPeriod;
  // Any mode other than untilAcknowledged becomes timed, so a mode added to the payload needs a
  // case here to be told apart.
  action.mode = flash.mode == FlashWindowPayload::Mode::untilAcknowledged ? FlashWindowAction::Mode::untilAcknowledged
                                                                          : FlashWindowAction::Mode::timed;
  return action;
}

}  // namespace

void routeNotifications(AutomationNotifications& notifications, ActionCenter& actions,
                        TranscriptCommandCenter& transcripts) {
  using N = AutomationNotifications;
  QObject::connect(&notifications, &N::flashWindowAction, &actions,
                   [&actions](const FlashWindowPayload& flash) { actions.postFlashWindow(flashAction(flash)); });
  QObject::connect(&notifications, &N::showWindowAction, &actions, &ActionCenter::postShowWindow);
  QObject::connect(&notifications, &N::hideWindowAction, &actions, &ActionCenter::postHideWindow);
  // The signal carries a QUuid but the action center is handed a QVariant, hence the lambda
  // instead of a direct connection.
  QObject::connect(&notifications, &N::selectChannelAction, &actions,
                   [&actions](const QUuid& id) { actions.postSelectChannel(QVariant::fromValue(id)); });
  QObject::connect(&notifications, &N::selectPreviousChannelAction, &actions, &ActionCenter::postSelectPreviousChannel);
  QObject::connect(&notifications, &N::selectNextChannelAction, &actions, &ActionCenter::postSelectNextChannel);

  // The targets from here on are signals of the command center, so whatever listens to it reacts
  // alike to automations and to the OSC commands that ShellCommandEffects emits.
  QObject::connect(&notifications, &N::scrollTranscriptUpAction, &transcripts,
                   &TranscriptCommandCenter::scrollTranscriptUpAction);
  QObject::connect(&notifications, &N::scrollTranscriptDownAction, &transcripts,
                   &TranscriptCommandCenter::scrollTranscriptDownAction);
  QObject::connect(&notifications, &N::scrollTranscriptCurrentAction, &transcripts,
                   &TranscriptCommandCenter::scrollTranscriptCurrentAction);
  QObject::connect(&notifications, &N::increaseFontSizeAction, &transcripts,
                   &TranscriptCommandCenter::increaseFontSizeAction);
  QObject::connect(&notifications, &N::decreaseFontSizeAction, &transcripts,
                   &TranscriptCommandCenter::decreaseFontSizeAction);
  // The command travels inside a QVariant, so the listener must unpack the very type stored here,
  // ClearTranscriptCommand. The two connections below follow the same pattern with their own
  // command types.
  QObject::connect(&notifications, &N::clearTranscriptAction, &transcripts,
                   [&transcripts](const ClearTranscriptPayload& payload) {
                     emit transcripts.clearTranscriptAction(
                         QVariant::fromValue(ClearTranscriptCommand{channelTarget(payload.target)}));
                   });
  QObject::connect(&notifications, &N::markTranscriptAsReadAction, &transcripts,
                   [&transcripts](const MarkTranscriptAsReadPayload& payload) {
                     emit transcripts.markTranscriptAsReadAction(
                         QVariant::fromValue(MarkTranscriptAsReadCommand{channelTarget(payload.target)}));
                   });
  QObject::connect(&notifications, &N::sendTextToChannelAction, &transcripts,
                   [&transcripts](const SendTextToChannelRequest& request) {
                     emit transcripts.sendTextToChannelAction(QVariant::fromValue(
                         SendTextToChannelCommand{channelTarget(request.target), request.text}));
                   });
}

}  // namespace quorvel
