/*
 * Checks which template placeholders the palette offers for a trigger kind and what a click on one
 * of them does. The palette tests build a palette on a TriggerKindValue, or on null, and read it
 * back from the widget tree by object name. The headers and chips helpers report just what is
 * visible to the palette, so it has to be expanded before they are called. The last test covers
 * the step before that, from a stored automation trigger to its kind.
 */
#include "UI/Automations/Messages/ContextVariablePalette.h"

#include "Automation/Automation.h"
#include "MessageEditorTestSupport.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

QStringList headers(const ContextVariablePalette& palette) {
  return test::visibleLabels(&palette, QStringLiteral("sectionHeader"));
}

// The chip texts in order (labels without an insert action, buttons with one).
QStringList chips(const ContextVariablePalette& palette) {
  // Labels and buttons share one object name, so the search goes by QWidget and the casts tell
  // them apart. Neither class derives from the other, so a chip adds at most one text.
  QStringList texts;
  for (QWidget* chip : palette.findChildren<QWidget*>(QStringLiteral("variableChip"))) {
    // isVisibleTo tells whether the chip would show if the palette were shown, so the palette can
    // be read without ever appearing on screen.
    if (!chip->isVisibleTo(&palette)) continue;
    if (auto* label = qobject_cast<QLabel*>(chip)) texts << label->text();
    if (auto* button = qobject_cast<QToolButton*>(chip)) texts << button->text();
  }
  return texts;
}

TEST(ContextVariablePalette, ShowsGeneralThenTheSectionsOfTheTriggerKind) {
  struct Case {
    // With nullopt the message, OSC and MIDI sections are all listed, but not the webhook one.
    std::optional<TriggerKind> kind;
    QStringList headers;
    QStringList chips;
  };
  const Case cases[] = {
      {TriggerKind::osc,
       {"GENERAL", "OSC TRIGGER"},
       {"{value}", "{raw}", "{address}", "{arg1}", "{<name>}", "{1}"}},
      {TriggerKind::httpWebhook,
       {"GENERAL", "HTTP WEBHOOK TRIGGER"},
       {"{value}", "{raw}", "{body}", "{method}", "{path}", "{query.<key>}"}},
      {TriggerKind::message, {"GENERAL", "MESSAGE TRIGGER"}, {"{value}", "{raw}", "{source.channel}"}},
      {TriggerKind::midi, {"GENERAL", "MIDI TRIGGER"}, {"{value}", "{raw}", "{note}", "{velocity}", "{channel}"}},
      {std::nullopt,
       {"GENERAL", "MESSAGE TRIGGER", "OSC TRIGGER", "MIDI TRIGGER"},
       {"{value}", "{raw}", "{source.channel}", "{address}", "{arg1}", "{<name>}", "{1}", "{note}", "{velocity}",
        "{channel}"}},
  };
  for (const Case& c : cases) {
    TriggerKindValue kind;
    kind.setValue(c.kind);
    ContextVariablePalette palette(&kind);
    palette.setExpanded(true);
    EXPECT_EQ(headers(palette), c.headers);
    EXPECT_EQ(chips(palette), c.chips);
  }
}

TEST(ContextVariablePalette, WithoutAnEditorPageListsEverythingButWebhooks) {
  // A null kind gives the same headers as a kind value that holds nullopt in the table above.
  ContextVariablePalette palette(nullptr);
  palette.setExpanded(true);
  EXPECT_EQ(headers(palette), (QStringList{"GENERAL", "MESSAGE TRIGGER", "OSC TRIGGER", "MIDI TRIGGER"}));
}

TEST(ContextVariablePalette, StartsCollapsedUnderItsTitle) {
  ContextVariablePalette palette(nullptr);
  EXPECT_EQ(palette.disclosureButton()->text(), QStringLiteral("Template Variables"));
  EXPECT_FALSE(palette.isExpanded());
  EXPECT_FALSE(palette.content()->isVisibleTo(&palette));
  palette.disclosureButton()->click();
  EXPECT_TRUE(palette.content()->isVisibleTo(&palette));
  palette.disclosureButton()->click();
  EXPECT_FALSE(palette.content()->isVisibleTo(&palette));
}

TEST(ContextVariablePalette, FollowsTheTriggerKindAsItChanges) {
  TriggerKindValue kind;
  kind.setValue(TriggerKind::osc);
  ContextVariablePalette palette(&kind);
  palette.setExpanded(true);
  // The palette is not touched here: the change of the value alone has to replace the OSC section,
  // and the rebuild must leave the disclosure open.
  kind.setValue(triggerKind(AutomationTrigger{AutomationTrigger::HTTPWebhook{QStringLiteral("cue")}}));
  EXPECT_EQ(headers(palette), (QStringList{"GENERAL", "HTTP WEBHOOK TRIGGER"}));
  EXPECT_TRUE(palette.isExpanded());
}

TEST(ContextVariablePalette, DescriptionsFollowAnEmDash) {
  TriggerKindValue kind;
  kind.setValue(TriggerKind::osc);
  ContextVariablePalette palette(&kind);
  // The row is named after the variable without its braces. findChild ignores visibility, so the
  // palette can stay collapsed.
  auto* row = palette.findChild<QWidget*>(QStringLiteral("arg1"));
  ASSERT_NE(row, nullptr);
  auto* description = row->findChild<QLabel*>(QStringLiteral("variableDescription"));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->text(), QStringLiteral("\u2014 First OSC argument (arg2, arg3, \u2026)"));
}

TEST(ContextVariablePalette, ChipsInsertTheirPlaceholderOnlyWithAnInsertAction) {
  TriggerKindValue kind;
  kind.setValue(TriggerKind::httpWebhook);
  QStringList inserted;
  ContextVariablePalette withInsert(&kind, [&](const QString& text) { inserted << text; });
  withInsert.setExpanded(true);
  // The inserted text must be the whole chip text, braces and angle brackets included.
  for (QToolButton* chip : withInsert.findChildren<QToolButton*>(QStringLiteral("variableChip")))
    if (chip->text() == QStringLiteral("{query.<key>}")) chip->click();
  EXPECT_EQ(inserted, QStringList{QStringLiteral("{query.<key>}")});

  ContextVariablePalette withoutInsert(&kind);
  withoutInsert.setExpanded(true);
  EXPECT_TRUE(withoutInsert.findChildren<QToolButton*>(QStringLiteral("variableChip")).isEmpty());
  EXPECT_EQ(chips(withoutInsert), chips(withInsert));
  // Both draw the chip the same way.
  auto* label = withoutInsert.findChild<QLabel*>(QStringLiteral("variableChip"));
  auto* button = withInsert.findChild<QToolButton*>(QStringLiteral("variableChip"));
  EXPECT_EQ(label->styleSheet(), button->styleSheet());
}

TEST(TriggerKind, FollowsTheAutomationTrigger) {
  // The payloads are default-constructed, so the kind has to come from which alternative the
  // trigger holds.
  EXPECT_EQ(triggerKind(AutomationTrigger{MessageFilter{}}), TriggerKind::message);
  EXPECT_EQ(triggerKind(AutomationTrigger{MIDICommand{}}), TriggerKind::midi);
  EXPECT_EQ(triggerKind(AutomationTrigger{OSCTrigger{}}), TriggerKind::osc);
  EXPECT_EQ(triggerKind(AutomationTrigger{AutomationTrigger::HTTPWebhook{}}), TriggerKind::httpWebhook);
}

}  // namespace
}  // namespace quorvel
