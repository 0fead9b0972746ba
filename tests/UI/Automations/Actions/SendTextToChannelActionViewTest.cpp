/*
 * Exercises the editor for a step that sends templated text to a channel: its target picker, its
 * growing text field and its palette of template variables. The view edits the payload through a
 * binding and takes the trigger kind by pointer, so the tests change either side and look at the
 * other. Placeholders are stored as typed, known or not.
 */
#include "UI/Automations/Actions/ActionTargetChannelView.h"
#include "UI/Automations/Actions/AutomationActionType.h"
#include "UI/Automations/Actions/SendTextToChannelActionView.h"
#include "UI/Automations/Messages/ContextVariablePalette.h"
#include "UI/Automations/Messages/TriggerKindValue.h"

#include "ActionEditorTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::configurationWith;
using test::Stored;

// Starts from the same default that defaultAction() gives for this type, not from a bare payload.
// std::get throws if the action holds another payload type.
SendTextToChannelPayload defaultPayload() {
  return std::get<SendTextToChannelPayload>(defaultAction(AutomationActionType::sendTextToChannel).value);
}

struct SendTextEditor : ::testing::Test {
  // The view keeps to the kind and the payload declared above it, so both must be built before it
  // and outlive it.
  TriggerKindValue triggerKind;
  Stored<SendTextToChannelPayload> payload{defaultPayload()};
  SendTextToChannelActionView view{payload.binding(), configurationWith({{QUuid::createUuid(), "Desk"}}),
                                   &triggerKind};
  void SetUp() override { view.show(); }
};

TEST_F(SendTextEditor, DefaultActionShowsSelectedChannelAndTheValueTemplate) {
  EXPECT_EQ(view.targetView()->picker()->currentText(), QStringLiteral("Selected Channel"));
  EXPECT_EQ(view.templateField()->toPlainText(), QStringLiteral("{value}"));
  EXPECT_EQ(view.visibleTemplateLines(), 1);
  // A scroll bar maximum of 0 means that the whole text fits in the field.
  EXPECT_EQ(view.templateField()->verticalScrollBar()->maximum(), 0);
  // An ASSERT, because the next lines use the pointer.
  ASSERT_NE(view.palette(), nullptr);
  EXPECT_TRUE(view.palette()->isVisible());
  EXPECT_FALSE(view.palette()->isExpanded());
  EXPECT_EQ(payload.writes, 0);
}

TEST_F(SendTextEditor, DynamicTargetTemplateAndTextTemplateStaySeparate) {
  ASSERT_TRUE(choose(view.targetView()->picker(), QStringLiteral("Dynamic")));
  EXPECT_TRUE(view.targetView()->templateField()->isVisible());
  // There are two templates, one naming the target and one for the text. Each is typed in turn,
  // and both are checked after each edit to catch one being written into the other.
  QTest::keyClicks(view.targetView()->templateField(), QStringLiteral("{channel_name}"));
  EXPECT_EQ(payload.value.target, AutomationTarget::dynamic(QStringLiteral("{channel_name}")));
  EXPECT_EQ(payload.value.templateText, QStringLiteral("{value}"));

  view.templateField()->selectAll();
  QTest::keyClicks(view.templateField(), QStringLiteral("Cue {unknown_name}"));
  EXPECT_EQ(payload.value.templateText, QStringLiteral("Cue {unknown_name}"));
  EXPECT_EQ(payload.value.target, AutomationTarget::dynamic(QStringLiteral("{channel_name}")));
  EXPECT_EQ(view.targetView()->templateField()->text(), QStringLiteral("{channel_name}"));
}

TEST_F(SendTextEditor, LongTemplateShowsFourLinesAndScrolls) {
  view.templateField()->selectAll();
  QTest::keyClicks(view.templateField(), QStringLiteral("one"));
  for (const char* line : {"two", "three", "four"}) {
    // Return starts a new line in this field, so the loop ends with four lines.
    QTest::keyClick(view.templateField(), Qt::Key_Return);
    QTest::keyClicks(view.templateField(), QString::fromLatin1(line));
  }
  EXPECT_EQ(view.visibleTemplateLines(), 4);
  EXPECT_EQ(view.templateField()->verticalScrollBar()->maximum(), 0) << "four lines fit";
  // The fifth line passes the height limit: the field stays four lines tall and the scroll range
  // opens instead.
  QTest::keyClick(view.templateField(), Qt::Key_Return);
  QTest::keyClicks(view.templateField(), QStringLiteral("five"));
  EXPECT_EQ(payload.value.templateText, QStringLiteral("one\ntwo\nthree\nfour\nfive"));
  EXPECT_EQ(view.visibleTemplateLines(), 4);
  EXPECT_GT(view.templateField()->verticalScrollBar()->maximum(), 0);

  // Back to two lines, the field shrinks with it.
  view.templateField()->selectAll();
  QTest::keyClicks(view.templateField(), QStringLiteral("a"));
  QTest::keyClick(view.templateField(), Qt::Key_Return);
  QTest::keyClicks(view.templateField(), QStringLiteral("b"));
  EXPECT_EQ(view.visibleTemplateLines(), 2);
  EXPECT_EQ(payload.value.templateText, QStringLiteral("a\nb"));
}

// Lists the section titles in the palette. Widgets given to deleteLater() remain children until
// their delete event is handled, so those events are sent first, or titles of replaced sections
// would be listed too. isHidden() leaves out just the labels hidden themselves, whether or not the
// palette is on screen.
QStringList sectionHeaders(const ContextVariablePalette* palette) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // sections the palette replaced
  QStringList headers;
  for (const QLabel* label : palette->content()->findChildren<QLabel*>(QStringLiteral("sectionHeader")))
    if (!label->isHidden()) headers << label->text();
  return headers;
}

TEST_F(SendTextEditor, PaletteFollowsTheTriggerKindOfTheEditedAutomation) {
  EXPECT_EQ(view.palette()->disclosureButton()->text(), QStringLiteral("Template Variables"));
  // The kind is set while the palette is still closed, so opening it must show the sections for
  // the current kind.
  triggerKind.setValue(TriggerKind::midi);
  view.palette()->setExpanded(true);
  EXPECT_EQ(sectionHeaders(view.palette()), (QStringList{"GENERAL", "MIDI TRIGGER"}));
  // A placeholder no trigger offers is still stored as typed.
  view.templateField()->selectAll();
  QTest::keyClicks(view.templateField(), QStringLiteral("{address} {note}"));
  EXPECT_EQ(payload.value.templateText, QStringLiteral("{address} {note}"));
}

TEST_F(SendTextEditor, ChangesFromOutsideAreShownOnRefresh) {
  // Written straight into the stored value, without using a control; refresh() has to read both
  // the text and the target again.
  payload.value.templateText = QStringLiteral("{raw}");
  payload.value.target = AutomationTarget::all();
  view.refresh();
  EXPECT_EQ(view.templateField()->toPlainText(), QStringLiteral("{raw}"));
  EXPECT_EQ(view.targetView()->picker()->currentText(), QStringLiteral("All Channels"));
}

}  // namespace
}  // namespace quorvel
