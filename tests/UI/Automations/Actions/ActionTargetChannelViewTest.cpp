/*
 * Checks how the target picker and its template field turn a stored AutomationTarget into widgets
 * and back. Each test keeps the value in a Stored, hands the view a binding and a configuration,
 * acts through the picker or the keyboard, and then reads the stored value and the rows shown. The
 * fixed choices take rows 0 to 2, the divider row 3 and the items start at row 4, which the row
 * numbers below rely on.
 */
#include "UI/Automations/Actions/ActionTargetChannelView.h"

#include "ActionEditorTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::configurationWith;
using test::entries;
using test::isItalic;
using test::Stored;

const QUuid kDesk = QUuid::createUuid();
const QUuid kCrew = QUuid::createUuid();
// Given the same name as kDesk in the first test, so that choosing by id can be told from choosing
// by name.
const QUuid kDesk2 = QUuid::createUuid();

// Uses isHidden() because isVisible() is also false for a child whose parent was never shown, and
// several tests never show the view.
bool templateShown(const ActionTargetChannelView& view) { return !view.templateField()->isHidden(); }

TEST(ActionTargetChannelView, OffersFixedChoicesADividerAndTheItems) {
  Stored<AutomationTarget> target(AutomationTarget::all());
  ActionTargetChannelView view(target.binding(),
                               configurationWith({{kDesk, "Desk"}, {kCrew, "Crew", true}, {kDesk2, "Desk"}}));
  EXPECT_EQ(entries(view.picker()),
            (QStringList{"All Channels", "Selected Channel", "Dynamic", "---", "Desk", "Crew", "Desk"}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("All Channels"));
  EXPECT_FALSE(templateShown(view));

  ASSERT_TRUE(choose(view.picker(), "Crew"));
  EXPECT_EQ(target.value, AutomationTarget::channel(kCrew));
  // choose() finds the first "Desk", at row 4, so the second has to be picked by row: four fixed
  // rows, then Desk 4, Crew 5, Desk 6. setCurrentIndex() does not emit activated(), hence the
  // explicit emit.
  view.picker()->setCurrentIndex(6);
  emit view.picker()->activated(6);
  EXPECT_EQ(target.value, AutomationTarget::channel(kDesk2)) << "same name, own id";
  // A selection restored by name would jump back to row 4.
  EXPECT_EQ(view.picker()->currentIndex(), 6);
  ASSERT_TRUE(choose(view.picker(), "Selected Channel"));
  EXPECT_EQ(target.value, AutomationTarget::selected());
}

TEST(ActionTargetChannelView, EmptyConfigurationOffersOnlyTheFixedChoices) {
  Stored<AutomationTarget> target(AutomationTarget::selected());
  ActionTargetChannelView view(target.binding(), configurationWith({}));
  // The divider stays even with no items below it.
  EXPECT_EQ(entries(view.picker()), (QStringList{"All Channels", "Selected Channel", "Dynamic", "---"}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Selected Channel"));
}

TEST(ActionTargetChannelView, DynamicTargetShowsItsTemplate) {
  Stored<AutomationTarget> target(AutomationTarget::dynamic(QStringLiteral("{channel_name}")));
  ActionTargetChannelView view(target.binding(), configurationWith({{kDesk, "Desk"}}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Dynamic"));
  EXPECT_TRUE(templateShown(view));
  EXPECT_EQ(view.templateField()->text(), QStringLiteral("{channel_name}"));
  EXPECT_EQ(view.templateField()->toolTip(),
            QStringLiteral("Use {placeholder} tokens, e.g. {channel_name} or a 1-based index"));
}

TEST(ActionTargetChannelView, ChoosingDynamicKeepsATemplateAndOtherChoicesDropIt) {
  Stored<AutomationTarget> target(AutomationTarget::all());
  ActionTargetChannelView view(target.binding(), configurationWith({{kDesk, "Desk"}}));
  ASSERT_TRUE(choose(view.picker(), "Dynamic"));
  EXPECT_EQ(target.value, AutomationTarget::dynamic({}));
  EXPECT_TRUE(templateShown(view));
  EXPECT_TRUE(view.templateField()->text().isEmpty());

  QTest::keyClicks(view.templateField(), QStringLiteral("{value}"));
  EXPECT_EQ(target.value, AutomationTarget::dynamic(QStringLiteral("{value}")));
  // Choosing Dynamic while the target is already dynamic must not write at all, so the typed
  // template survives.
  const int writes = target.writes;
  ASSERT_TRUE(choose(view.picker(), "Dynamic"));
  EXPECT_EQ(target.value, AutomationTarget::dynamic(QStringLiteral("{value}")));
  EXPECT_EQ(target.writes, writes);

  // Erasing the whole template keeps the target dynamic.
  view.templateField()->selectAll();
  QTest::keyClick(view.templateField(), Qt::Key_Backspace);
  EXPECT_EQ(target.value, AutomationTarget::dynamic({}));
  EXPECT_TRUE(templateShown(view));

  // Leaves "2" as the template, so that the return to Dynamic below shows it was dropped with the
  // switch to All Channels and is not restored.
  QTest::keyClicks(view.templateField(), QStringLiteral("2"));
  ASSERT_TRUE(choose(view.picker(), "All Channels"));
  EXPECT_EQ(target.value, AutomationTarget::all());
  EXPECT_FALSE(templateShown(view));
  ASSERT_TRUE(choose(view.picker(), "Dynamic"));
  EXPECT_EQ(target.value, AutomationTarget::dynamic({}));
  EXPECT_TRUE(view.templateField()->text().isEmpty());
}

// Opening an editor never writes: a deleted channel shows as "Invalid Channel" and stays stored.
TEST(ActionTargetChannelView, AStoredItemThatIsGoneShowsInvalidAndStaysStored) {
  // A random id that no item in the configuration has.
  const auto gone = AutomationTarget::channel(QUuid::createUuid());
  Stored<AutomationTarget> target(gone);
  ActionTargetChannelView view(target.binding(), configurationWith({{kDesk, "Desk"}}));
  view.show();
  EXPECT_EQ(target.value, gone);
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Invalid Channel"));
  // The invalid entry goes first after the divider, at row 4, and pushes "Desk" to row 5.
  EXPECT_TRUE(isItalic(view.picker(), 4));
  EXPECT_EQ(entries(view.picker()),
            (QStringList{"All Channels", "Selected Channel", "Dynamic", "---", "Invalid Channel", "Desk"}));
  // Hiding and showing again repeats the show event, which must not write either.
  view.hide();
  view.show();
  EXPECT_EQ(target.value, gone);
}

TEST(ActionTargetChannelView, ItemDeletedWhileShownReadsInvalidUntilAnotherChoice) {
  Stored<AutomationTarget> target(AutomationTarget::channel(kDesk));
  ActionTargetChannelView view(target.binding(), configurationWith({{kDesk, "Desk"}, {kCrew, "Crew", true}}));
  view.show();
  EXPECT_EQ(target.value, AutomationTarget::channel(kDesk)) << "an existing item is left alone";

  // The stored id now matches nothing. Only the rows change; the value waits for a choice by the
  // user.
  view.setConfiguration(configurationWith({{kCrew, "Crew", true}}));
  EXPECT_EQ(entries(view.picker()),
            (QStringList{"All Channels", "Selected Channel", "Dynamic", "---", "Invalid Channel", "Crew"}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Invalid Channel"));
  EXPECT_TRUE(isItalic(view.picker(), 4));
  EXPECT_EQ(target.value, AutomationTarget::channel(kDesk));

  ASSERT_TRUE(choose(view.picker(), "Crew"));
  EXPECT_EQ(target.value, AutomationTarget::channel(kCrew));
  // A valid choice removes the invalid row, so "Crew" moves up from row 5 to row 4 and must not
  // inherit its italic font.
  EXPECT_EQ(entries(view.picker()), (QStringList{"All Channels", "Selected Channel", "Dynamic", "---", "Crew"}));
  EXPECT_FALSE(isItalic(view.picker(), 4));
}

}  // namespace
}  // namespace quorvel
