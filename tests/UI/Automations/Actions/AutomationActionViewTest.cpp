/*
 * Drives the action editor as a user would: choose a kind, receive the editor for it, change a
 * setting and read the stored action. The fixture keeps the action and the configuration in Stored
 * values and gives the view bindings to both. Choosing another kind replaces the action with that
 * kind's default and swaps the editor, whose edits then flow back into the same stored action. A
 * value the test assigns directly reaches the widgets only through refresh(), and the last test
 * works inside that gap.
 */
#include "UI/Automations/Actions/ActionTargetChannelView.h"
#include "UI/Automations/Actions/AutomationActionView.h"
#include "UI/Automations/Actions/ChannelSelectionActionView.h"
#include "UI/Automations/Actions/FlashWindowActionView.h"
#include "UI/Automations/Actions/HTTPRequestActionView.h"
#include "UI/Automations/Actions/SendTextToChannelActionView.h"
#include "UI/Automations/Messages/MIDICommandView.h"
#include "UI/Automations/Messages/MIDIDeviceView.h"
#include "UI/Automations/Messages/OSCSendView.h"

#include "ActionEditorTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::configurationWith;
using test::Stored;

const QUuid kActionDesk = QUuid::createUuid();
const QUuid kActionCrew = QUuid::createUuid();

struct ActionEditor : ::testing::Test {
  Stored<AutomationAction> action{defaultAction(AutomationActionType::flashWindow)};
  Stored<SessionConfiguration> configuration{configurationWith({{kActionDesk, "Desk"}, {kActionCrew, "Crew", true}})};
  // Declared after the two stored values because its bindings read and write them; they must be
  // built before it and destroyed after it.
  AutomationActionView view{action.binding(), configuration.binding(), AutomationEditorEnvironment{}};
  // A child widget is visible only when its parents are shown, and the isVisible() check on the
  // kind editors depends on that.
  void SetUp() override { view.show(); }

  // Gives false when the picker lacks the title. As choose() emits activated() itself, choosing
  // the current kind again still reaches the view.
  bool chooseKind(AutomationActionType type) { return choose(view.kindPicker(), title(type)); }
};

TEST_F(ActionEditor, PickerOffersEveryKindInOrder) {
  QStringList titles;
  for (AutomationActionType type : kAllAutomationActionTypes) titles << title(type);
  EXPECT_EQ(test::entries(view.kindPicker()), titles);
  EXPECT_EQ(view.kindPicker()->currentText(), QStringLiteral("Flash Window"));
  EXPECT_NE(qobject_cast<FlashWindowActionView*>(view.kindEditor()), nullptr);
  // Building and showing the editor must not touch the stored action.
  EXPECT_EQ(action.writes, 0);
}

// Which editor each kind brings; null for the kinds without settings.
TEST_F(ActionEditor, EachKindShowsItsOwnEditor) {
  for (AutomationActionType type : kAllAutomationActionTypes) {
    ASSERT_TRUE(chooseKind(type));
    EXPECT_EQ(actionType(action.value), type) << title(type).toStdString();
    EXPECT_EQ(view.kindPicker()->currentText(), title(type));
    QWidget* editor = view.kindEditor();
    // Stays null for the kinds that fall to the default branch, which have no settings and so must
    // have no editor.
    const char* expected = nullptr;
    switch (type) {
      case AutomationActionType::flashWindow: expected = "quorvel::FlashWindowActionView"; break;
      case AutomationActionType::selectChannel: expected = "quorvel::ChannelSelectionActionView"; break;
      case AutomationActionType::clearTranscript:
      case AutomationActionType::markTranscriptAsRead: expected = "quorvel::ActionTargetChannelView"; break;
      case AutomationActionType::midi: expected = "quorvel::MIDICommandView"; break;
      case AutomationActionType::osc: expected = "quorvel::OSCSendView"; break;
      case AutomationActionType::sendTextToChannel: expected = "quorvel::SendTextToChannelActionView"; break;
      case AutomationActionType::httpRequest: expected = "quorvel::HTTPRequestActionView"; break;
      default: break;
    }
    if (expected) {
      ASSERT_NE(editor, nullptr) << title(type).toStdString();
      // The meta-object reports a class's own name only if it declares Q_OBJECT; without that, the
      // name of its base class would appear here.
      EXPECT_STREQ(editor->metaObject()->className(), expected);
      EXPECT_TRUE(editor->isVisible());
    } else {
      EXPECT_EQ(editor, nullptr) << title(type).toStdString();
    }
  }
}

TEST_F(ActionEditor, SwitchingKindsStartsFromDefaults) {
  action.value = AutomationAction{SendTextToChannelPayload{AutomationTarget::channel(kActionDesk), QStringLiteral("Hi")}};
  // The action was assigned behind the view's back, so it has to be told to read the value again.
  view.refresh();
  auto* sendText = qobject_cast<SendTextToChannelActionView*>(view.kindEditor());
  ASSERT_NE(sendText, nullptr);
  EXPECT_EQ(sendText->templateField()->toPlainText(), QStringLiteral("Hi"));
  EXPECT_EQ(sendText->targetView()->picker()->currentText(), QStringLiteral("Desk"));

  ASSERT_TRUE(chooseKind(AutomationActionType::clearTranscript));
  // Both kinds have a target, yet "Desk" is not carried over: the new action is the plain default.
  EXPECT_EQ(action.value, AutomationAction{ClearTranscriptPayload{AutomationTarget::all()}});
  auto* target = qobject_cast<ActionTargetChannelView*>(view.kindEditor());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->picker()->currentText(), QStringLiteral("All Channels"));

  ASSERT_TRUE(chooseKind(AutomationActionType::sendTextToChannel));
  // Going back does not restore "Hi" or "Desk" either; the earlier settings are gone once the kind
  // changes.
  const AutomationAction fresh{SendTextToChannelPayload{AutomationTarget::selected(), QStringLiteral("{value}")}};
  EXPECT_EQ(action.value, fresh);
}

TEST_F(ActionEditor, ChoosingTheCurrentKindAgainKeepsTheAction) {
  ASSERT_TRUE(chooseKind(AutomationActionType::httpRequest));
  auto* http = qobject_cast<HTTPRequestActionView*>(view.kindEditor());
  ASSERT_NE(http, nullptr);
  QTest::keyClicks(http->urlField(), QStringLiteral("https://x"));
  const AutomationAction typed = action.value;
  ASSERT_TRUE(chooseKind(AutomationActionType::httpRequest));
  EXPECT_EQ(action.value, typed);
  // Looked up again because only the typed text is required to survive, not the same widget.
  http = qobject_cast<HTTPRequestActionView*>(view.kindEditor());
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->urlField()->text(), QStringLiteral("https://x"));
}

TEST_F(ActionEditor, SendMIDICommandStartsWithoutADevice) {
  ASSERT_TRUE(chooseKind(AutomationActionType::midi));
  auto* midi = qobject_cast<MIDICommandView*>(view.kindEditor());
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->deviceView()->picker()->currentText(), QStringLiteral("Select a device…"));
  // With no device chosen there is no event editor yet, although the default command already holds
  // an event.
  EXPECT_EQ(midi->eventView(), nullptr);
}

TEST_F(ActionEditor, SendOSCMessageEditsTheSendInPlace) {
  ASSERT_TRUE(chooseKind(AutomationActionType::osc));
  auto* osc = qobject_cast<OSCSendView*>(view.kindEditor());
  ASSERT_NE(osc, nullptr);
  osc->addArgument();
  ASSERT_EQ(actionType(action.value), AutomationActionType::osc);
  // Refers into the stored action itself, so it is valid only while the action keeps this kind.
  const auto& send = std::get<OSCSend>(action.value.value);
  EXPECT_EQ(send.message.addressPattern, QStringLiteral("/"));
  EXPECT_EQ(send.message.arguments.size(), 1u);
  // The editor's own write must not make the view rebuild it, or the widget in use would be
  // replaced in the middle of an edit.
  EXPECT_EQ(view.kindEditor(), osc);
}

TEST_F(ActionEditor, SelectChannelStartsOnAnIdThatNamesNoItem) {
  ASSERT_TRUE(chooseKind(AutomationActionType::selectChannel));
  // The default holds a random id rather than a null one. It matches no item, and the picker shows
  // its prompt for it.
  const QUuid stored = std::get<AutomationAction::SelectChannel>(action.value.value).channelID;
  EXPECT_FALSE(stored.isNull());
  EXPECT_NE(stored, kActionDesk);
  EXPECT_NE(stored, kActionCrew);
  auto* picker = qobject_cast<ChannelSelectionActionView*>(view.kindEditor());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->picker()->currentText(), QStringLiteral("Pick a channel\u2026"));

  ASSERT_TRUE(choose(picker->picker(), QStringLiteral("Crew")));
  EXPECT_EQ(action.value, AutomationAction{AutomationAction::SelectChannel{kActionCrew}});
  EXPECT_EQ(view.kindPicker()->currentText(), QStringLiteral("Select Channel"));
}

TEST_F(ActionEditor, EditingASettingKeepsTheKindAndTheOtherSettings) {
  // Every field but the URL gets a value of its own, so a write that rebuilt the request from
  // defaults would show up as a lost method, header, body or timeout.
  HTTPRequestPayload request;
  request.method = HTTPMethod::put;
  request.headers = {{"X-Key", "1"}};
  request.body = QStringLiteral("body");
  request.timeout = 5;
  action.value = AutomationAction{request};
  view.refresh();
  auto* http = qobject_cast<HTTPRequestActionView*>(view.kindEditor());
  ASSERT_NE(http, nullptr);
  // Each key press is an edit of its own, so the other settings have to survive a whole series of
  // writes.
  QTest::keyClicks(http->urlField(), QStringLiteral("https://hooks.local/{value}"));
  request.url = QStringLiteral("https://hooks.local/{value}");
  EXPECT_EQ(action.value, AutomationAction{request});
  EXPECT_EQ(view.kindEditor(), http) << "the editor stays while the kind stays";
}

TEST_F(ActionEditor, TargetOfClearAndMarkAsReadIsEditedInPlace) {
  for (AutomationActionType type : {AutomationActionType::clearTranscript, AutomationActionType::markTranscriptAsRead}) {
    ASSERT_TRUE(chooseKind(type));
    auto* target = qobject_cast<ActionTargetChannelView*>(view.kindEditor());
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(choose(target->picker(), QStringLiteral("Desk")));
    // Both kinds share one editor class, so this catches a write that wraps the chosen target in
    // the other kind's payload.
    EXPECT_EQ(actionType(action.value), type);
    const AutomationAction expected = type == AutomationActionType::clearTranscript
                                          ? AutomationAction{ClearTranscriptPayload{AutomationTarget::channel(kActionDesk)}}
                                          : AutomationAction{MarkTranscriptAsReadPayload{AutomationTarget::channel(kActionDesk)}};
    EXPECT_EQ(action.value, expected);
  }
}

TEST_F(ActionEditor, ConfigurationChangesReachTheChannelLists) {
  ASSERT_TRUE(chooseKind(AutomationActionType::selectChannel));
  auto* picker = qobject_cast<ChannelSelectionActionView*>(view.kindEditor());
  ASSERT_NE(picker, nullptr);
  configuration.value = configurationWith({{kActionDesk, "Desk"}, {kActionCrew, "Crew", true}, {QUuid::createUuid(), "Stage"}});
  // The picker pointer from before the refresh is used again below, so the channel list has to be
  // updated inside the existing editor.
  view.refresh();
  EXPECT_EQ(test::entries(picker->picker()), (QStringList{"Pick a channel\u2026", "Desk", "Crew", "Stage"}));
  EXPECT_EQ(configuration.writes, 0) << "the configuration is only read";
}

TEST_F(ActionEditor, WriteFromAnEditorOfAKindNoLongerHeldIsDropped) {
  ASSERT_TRUE(chooseKind(AutomationActionType::httpRequest));
  auto* http = qobject_cast<HTTPRequestActionView*>(view.kindEditor());
  ASSERT_NE(http, nullptr);
  // The step is changed elsewhere before this editor is refreshed.
  action.value = defaultAction(AutomationActionType::showWindow);
  // There has been no refresh(), so the HTTP editor is still in place while the stored action is
  // already Show Window.
  const int writes = action.writes;
  // If this key press were written, it would turn the step back into an HTTP request and undo the
  // change made elsewhere.
  QTest::keyClicks(http->urlField(), QStringLiteral("x"));
  // Comparing with a second default works here because two Show Window defaults are equal, unlike
  // those of Flash Window or Select Channel.
  EXPECT_EQ(action.value, defaultAction(AutomationActionType::showWindow));
  EXPECT_EQ(action.writes, writes);
}

}  // namespace
}  // namespace quorvel
