/*
 * Checks that a channel picker edits one stored id through a binding and leaves it alone until the
 * user picks an item. Each test pairs a Stored id with a configuration of channels, then compares
 * the picker's rows with the id and its write count. The placeholder row heads the list while the
 * stored id matches no item, and goes once a listed item is picked.
 */
#include "UI/Automations/Actions/ChannelSelectionActionView.h"

#include "ActionEditorTestSupport.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::configurationWith;
using test::entries;
using test::isItalic;
using test::Stored;

const QUuid kSelectionDesk = QUuid::createUuid();
const QUuid kStage = QUuid::createUuid();
const QUuid kSelectionCrew = QUuid::createUuid();
const QUuid kStage2 = QUuid::createUuid();

const QString kPick = QStringLiteral("Pick a channel\u2026");

TEST(ChannelSelectionActionView, UnlistedIdShowsThePlaceholderUntilAnItemIsPicked) {
  const QUuid fresh = QUuid::createUuid();
  Stored<QUuid> id(fresh);
  // The true in the Crew entry makes it a group; fresh matches neither entry, which brings up the
  // placeholder.
  ChannelSelectionActionView view(id.binding(), configurationWith({{kSelectionDesk, "Desk"}, {kSelectionCrew, "Crew", true}}));
  EXPECT_EQ(entries(view.picker()), (QStringList{kPick, "Desk", "Crew"}));
  EXPECT_EQ(view.picker()->currentText(), kPick);
  EXPECT_TRUE(isItalic(view.picker(), 0));
  EXPECT_EQ(id.writes, 0) << "the view never writes on its own";

  // Choosing the placeholder changes nothing.
  ASSERT_TRUE(choose(view.picker(), kPick));
  EXPECT_EQ(id.value, fresh);

  // A group is offered and stored by its id like a channel.
  ASSERT_TRUE(choose(view.picker(), "Crew"));
  EXPECT_EQ(id.value, kSelectionCrew);
  EXPECT_EQ(entries(view.picker()), (QStringList{"Desk", "Crew"}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Crew"));
  // Losing the placeholder moved each item up a row, so row 1 is now Crew and must not be in
  // italics.
  EXPECT_FALSE(isItalic(view.picker(), 1));
}

TEST(ChannelSelectionActionView, ItemsWithTheSameNameStoreTheirOwnIds) {
  Stored<QUuid> id(kStage);
  ChannelSelectionActionView view(id.binding(), configurationWith({{kStage, "Stage"}, {kStage2, "Stage"}}));
  EXPECT_EQ(entries(view.picker()), (QStringList{"Stage", "Stage"}));
  EXPECT_EQ(view.picker()->currentIndex(), 0);
  // Equal texts can't be told apart by name, so the row is picked by index. setCurrentIndex() does
  // not send activated(), which Qt keeps for user choices, so the test emits it.
  view.picker()->setCurrentIndex(1);
  emit view.picker()->activated(1);
  EXPECT_EQ(id.value, kStage2);
  EXPECT_EQ(view.picker()->currentIndex(), 1);
}

TEST(ChannelSelectionActionView, EmptyConfigurationOffersOnlyThePlaceholder) {
  Stored<QUuid> id(QUuid::createUuid());
  ChannelSelectionActionView view(id.binding(), configurationWith({}));
  EXPECT_EQ(entries(view.picker()), QStringList{kPick});
}

TEST(ChannelSelectionActionView, DeletedItemShowsThePlaceholderAndKeepsItsId) {
  Stored<QUuid> id(kSelectionDesk);
  ChannelSelectionActionView view(id.binding(), configurationWith({{kSelectionDesk, "Desk"}, {kStage, "Stage"}}));
  EXPECT_EQ(view.picker()->currentText(), QStringLiteral("Desk"));
  // Dropping Desk changes only what is shown; the stored id must outlive the change.
  view.setConfiguration(configurationWith({{kStage, "Stage"}}));
  EXPECT_EQ(entries(view.picker()), (QStringList{kPick, "Stage"}));
  EXPECT_EQ(view.picker()->currentText(), kPick);
  EXPECT_EQ(id.value, kSelectionDesk);
  EXPECT_EQ(id.writes, 0);
}

}  // namespace
}  // namespace quorvel
