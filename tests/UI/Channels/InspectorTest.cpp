/*
 * Drives the inspector pane through the fixture's view model and data and checks both what it
 * shows and what gets stored. A test puts items into the configuration, selects one by id, and the
 * pane answers with a placeholder, a channel form, a group form or a summary of a network group.
 * Edits are made through the widgets and read back with channelAt and groupAt, whose index is the
 * position in the list given to setItems, channels and groups counted together. Screens can be
 * replaced when the selection or the data changes, so a widget pointer is fetched again after such
 * a step, unless the test expects that same widget to stay.
 */
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/GroupConfigurationView.h"
#include "UI/Channels/GroupMembers.h"
#include "UI/Channels/IconPickerView.h"
#include "UI/Channels/InspectorContainerView.h"
#include "UI/Channels/ItemIdentityRows.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Icons/ChannelIconView.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "UI/Channels/ItemHandle.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;

// The search is recursive and ignores visibility, so a text found here exists somewhere below the
// widget but is not thereby proven to be on screen.
QStringList labelTexts(const QWidget* widget) {
  QStringList texts;
  for (const auto* label : widget->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts.append(label->text());
  }
  return texts;
}

// The tests rely on two calls giving two different ids even for the same text, while a copy of a
// keyword keeps its id.
Keyword keywordWith(const QString& text) {
  Keyword keyword;
  keyword.text = text;
  return keyword;
}

class InspectorTest : public ::testing::Test {
 protected:
  // Declared before the pane because members are destroyed in reverse order: the pane holds
  // pointers into the fixture and must go first.
  ChannelViewsFixture f;
  std::unique_ptr<InspectorContainerView> pane;

  void SetUp() override {
    pane = std::make_unique<InspectorContainerView>(f.data.get(), &f.viewModel, f.services());
    // The narrow width is what the long-name test measures against, and showing the pane lets
    // layout, visibility and grabbing work on real geometry.
    pane->resize(320, 700);
    pane->show();
  }
};

TEST_F(InspectorTest, NoSelectionShowsThePlaceholder) {
  EXPECT_TRUE(pane->showsPlaceholder());
  const auto texts = labelTexts(pane->placeholder());
  EXPECT_TRUE(texts.contains(QStringLiteral("No Selection")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Select a channel or group to view its settings.")));
  // Grabbing runs the placeholder's paint code, and a null pixmap would mean there was no area to
  // draw.
  EXPECT_FALSE(pane->placeholder()->grab().isNull());
}

TEST_F(InspectorTest, SelectionOfAMissingItemShowsThePlaceholderAndAPresentOneItsForm) {
  // The selection is set but no item carries this id, a different case from having no selection at
  // all.
  f.viewModel.setSelection(QUuid::createUuid());
  EXPECT_TRUE(pane->showsPlaceholder());
  const auto channel = test::localChannel(QStringLiteral("Stage"));
  f.setItems({channel});
  f.viewModel.setSelection(channel.id);
  ASSERT_NE(pane->channelForm(), nullptr);
  EXPECT_EQ(pane->channelForm()->identity()->nameField()->text(), QStringLiteral("Stage"));
}

TEST_F(InspectorTest, EditingTheNameKeepsIdAndPositionAndTheFieldKeepsFocus) {
  const auto a = test::localChannel(QStringLiteral("A"));
  const auto b = test::localChannel(QStringLiteral("B"));
  f.setItems({a, b});
  f.viewModel.setSelection(b.id);
  auto* form = pane->channelForm();
  ASSERT_NE(form, nullptr);
  auto* field = form->identity()->nameField();
  field->setFocus();
  // The cursor stands after the loaded "B", so the typed text is appended. Each key is written
  // through to the store, and the resulting change comes back to the pane while typing goes on.
  QTest::keyClicks(field, QStringLiteral("<b>x</b>"));
  EXPECT_EQ(f.channelAt(1).id, b.id);
  EXPECT_EQ(f.channelAt(1).name, QStringLiteral("B<b>x</b>"));
  EXPECT_EQ(f.channelAt(0).name, QStringLiteral("A"));
  // The same form stays (no rebuild while typing).
  EXPECT_EQ(pane->channelForm(), form);
  // The stored name coming back must not reset the field or turn the tags into markup.
  EXPECT_EQ(field->text(), QStringLiteral("B<b>x</b>"));
}

TEST_F(InspectorTest, GroupsShowTheFormUnlessAllResolvedMembersAreNetworkChannels) {
  // The first name is the one kept here, left null so that the summary has to fall back to
  // "Channel"; the second is the name on the remote machine.
  const auto remote = test::networkChannel(QString(), QStringLiteral("Remote Desk"));
  const auto local = test::localChannel(QStringLiteral("Local"));
  CommunicationGroup empty(QUuid::createUuid());
  CommunicationGroup network(QUuid::createUuid());
  network.name = QStringLiteral("<b>Crew</b>");
  network.channels = {remote.id};
  f.setItems({remote, local, empty, network});

  // With no members, "all members are network channels" would hold trivially, so the empty group
  // needs its own case: it must stay editable.
  f.viewModel.setSelection(empty.id);
  EXPECT_NE(pane->groupForm(), nullptr);

  f.viewModel.setSelection(network.id);
  auto* summary = pane->networkGroupSummary();
  ASSERT_NE(summary, nullptr);
  const auto texts = labelTexts(summary);
  EXPECT_TRUE(texts.contains(QStringLiteral("<b>Crew</b>")));  // shown as typed, never as markup
  for (const auto* label : summary->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(texts.contains(QStringLiteral("Channel")));  // a member without a name
  EXPECT_TRUE(texts.contains(QStringLiteral("Remote Desk")));

  // A local member makes it an ordinary group again.
  f.data->modifyConfiguration([&](SessionConfiguration& configuration) { configuration.toggleMember(local.id, network.id); });
  // The selection was not touched: the change of members alone swaps the summary for the form. One
  // local member beside a network one is enough.
  EXPECT_NE(pane->groupForm(), nullptr);
}

// Another machine's names may be as long as it likes: the summary cuts each with "…" and says
// it whole in its tooltip, and the pane never scrolls sideways.
TEST_F(InspectorTest, ARemoteGroupsLongNamesAreCutWithoutWideningThePane) {
  // The phrase is 44 characters, so five repeats make 220, cut to 200. The three names differ in
  // their endings, the part that gets cut off, so a tooltip matches only if it holds the right
  // name in full.
  const QString longName = QStringLiteral("Balcony seat with a view of the whole stage ").repeated(5).left(200);
  const auto seat = test::networkChannel(longName + QStringLiteral(" (here)"), longName + QStringLiteral(" (there)"));
  CommunicationGroup hall(QUuid::createUuid());
  hall.name = longName + QStringLiteral(" (group)");
  hall.channels = {seat.id};
  f.setItems({seat, hall});
  f.viewModel.setSelection(hall.id);
  auto* summary = pane->networkGroupSummary();
  ASSERT_NE(summary, nullptr);
  // Layout requests are posted as events; label widths, and so the cut texts, are not settled
  // until these have run.
  QCoreApplication::processEvents();
  QScrollArea* page = nullptr;  // the page the summary scrolls in
  // Climbs from the summary through its parents. The cast gives null for other widgets, so the
  // loop ends at the nearest scroll area or at the top of the tree.
  for (QWidget* w = summary; w && !page; w = w->parentWidget()) page = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(page, nullptr);
  // A maximum of 0 means the content is no wider than the viewport, whether or not a scroll bar
  // would be drawn.
  EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);
  for (const auto& [object, whole] : {std::pair{QStringLiteral("groupName"), hall.name},
                                      std::pair{QStringLiteral("memberName"), seat.name},
                                      std::pair{QStringLiteral("remoteChannelName"),
                                                std::get<NetworkChannelSource>(seat.source).channelName}}) {
    const auto* label = summary->findChild<QLabel*>(object);
    ASSERT_NE(label, nullptr) << object.toStdString();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << object.toStdString() << ": " << label->text().toStdString();
    // Measured in the label's own font, so a text that ends in "…" but is still clipped at the
    // edge fails here.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << object.toStdString();
    EXPECT_EQ(label->toolTip().toStdString(), whole.toStdString()) << object.toStdString();
    // A label could fit its text and still reach past the pane, so its right edge is mapped into
    // the pane's coordinates too.
    EXPECT_LE(label->mapTo(pane.get(), QPoint(label->width(), 0)).x(), pane->width()) << object.toStdString();
  }
}

// A remote group that lost members to the publisher's limit says so where its members are
// listed, and stops saying so once its machine's list fits.
TEST_F(InspectorTest, ARemoteGroupShowsWhyMembersWereLeftOut) {
  auto first = test::networkChannel(QStringLiteral("Seat 1"), QStringLiteral("Seat 1"), QStringLiteral("G1"));
  // Ties the stored seat to the lists announced below: they are addressed to group "G1", and their
  // first entry has the id "C1".
  std::get<NetworkChannelSource>(first.source).channelID = QStringLiteral("C1");
  CommunicationGroup hall(QUuid::createUuid());
  hall.name = QStringLiteral("Hall");
  hall.channels = {first.id};
  f.setItems({first, hall});
  f.viewModel.setSelection(hall.id);
  ASSERT_NE(pane->networkGroupSummary(), nullptr);
  // Without a reason to show it the note does not exist at all, so the lookup by object name gives
  // null.
  EXPECT_EQ(pane->networkGroupSummary()->findChild<QLabel*>(QStringLiteral("groupNote")), nullptr);

  QList<RemoteChannelInfo> announced;
  // Announces C1 to C150, which is 50 more than the summary will list.
  for (int i = 1; i <= 150; ++i) announced.append({QStringLiteral("C%1").arg(i), QStringLiteral("Seat %1").arg(i), false, {}});
  f.data->handleGroupMembershipUpdate(QStringLiteral("G1"), announced);
  auto* summary = pane->networkGroupSummary();
  ASSERT_NE(summary, nullptr);
  // Counts the member labels themselves, so the 100 named in the note is checked against what is
  // really listed.
  EXPECT_EQ(summary->findChildren<QLabel*>(QStringLiteral("memberName")).size(), 100);
  const auto* note = summary->findChild<QLabel*>(QStringLiteral("groupNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().startsWith(QStringLiteral("Only 100 of the 150 channels"))) << note->text().toStdString();
  EXPECT_TRUE(note->isVisibleTo(pane.get()));

  // Keeps C1 to C10, well under the limit, so the next update has nothing to leave out.
  announced.resize(10);
  f.data->handleGroupMembershipUpdate(QStringLiteral("G1"), announced);
  // Fetched again because the update may have replaced the summary, leaving the earlier pointer
  // dangling.
  summary = pane->networkGroupSummary();
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->findChild<QLabel*>(QStringLiteral("groupNote")), nullptr);
}

TEST_F(InspectorTest, KeywordEditorOpensDeletesAndNewSelectionReturnsToTheForm) {
  auto a = test::localChannel(QStringLiteral("A"));
  const auto first = keywordWith(QStringLiteral("fire"));
  const auto second = keywordWith(QStringLiteral("water"));
  // The first keyword is stored twice under one id, which lets the deletion below show that it
  // works by id and not by position.
  a.keywords = {first, second, first};
  auto b = test::localChannel(QStringLiteral("B"));
  b.keywords = {keywordWith(QStringLiteral("earth"))};
  f.setItems({a, b});
  // Same text as the channel's first keyword but another id, in the configuration's own list.
  // Deleting the channel's keyword must leave this one alone.
  f.data->modifyConfiguration([](SessionConfiguration& c) { c.setKeywords({keywordWith(QStringLiteral("fire"))}); });
  f.viewModel.setSelection(a.id);

  pane->navigate(InspectorDestination::keywordDetails(second.id));
  auto* editor = pane->keywordEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(pane->subScreenTitle()->text(), QStringLiteral("Keyword"));
  // The back button shows its whole title.
  QCoreApplication::processEvents();
  // A width below the size hint would mean the title is squeezed; the next check places its
  // rectangle inside the button as well.
  EXPECT_GE(pane->subScreenTitle()->width(), pane->subScreenTitle()->sizeHint().width());
  EXPECT_TRUE(pane->backButton()->rect().contains(
      QRect(pane->subScreenTitle()->mapTo(pane->backButton(), QPoint()), pane->subScreenTitle()->size())));
  EXPECT_EQ(editor->textField()->text(), QStringLiteral("water"));

  // A duplicate of another keyword of the same channel, ignoring case, is reported (and stored).
  editor->textField()->selectAll();
  // Clashes with "fire" on the same channel. The text goes into entry 1 all the same, since a
  // failing check reports and does not block the write.
  QTest::keyClicks(editor->textField(), QStringLiteral("FIRE"));
  EXPECT_EQ(editor->messageLabel()->text(), QStringLiteral("Keyword already exists!"));
  EXPECT_FALSE(editor->messageLabel()->isHidden());
  EXPECT_EQ(f.channelAt(0).keywords[1].text, QStringLiteral("FIRE"));
  // A text only another channel has is fine.
  editor->textField()->selectAll();
  // "earth" belongs to channel B, and the check looks at the keywords of the channel being edited.
  QTest::keyClicks(editor->textField(), QStringLiteral("earth"));
  EXPECT_TRUE(editor->messageLabel()->isHidden());

  // Selecting the same item keeps the sub-screen; another item opens on its form.
  f.viewModel.setSelection(a.id);
  EXPECT_NE(pane->keywordEditor(), nullptr);

  pane->navigate(InspectorDestination::keywordDetails(first.id));
  // The list was first, second, first; removing the first's id takes entries 0 and 2 and leaves
  // the second, which now reads "earth". The editor's keyword is gone, so the pane returns to the
  // form.
  QTest::mouseClick(pane->keywordEditor()->deleteButton(), Qt::LeftButton);
  EXPECT_NE(pane->channelForm(), nullptr);
  ASSERT_EQ(f.channelAt(0).keywords.size(), 1);  // every entry with that id went
  EXPECT_EQ(f.channelAt(0).keywords[0].id, second.id);
  EXPECT_EQ(f.data->configuration().keywords().size(), 1);
  EXPECT_EQ(f.channelAt(1).keywords.size(), 1);

  pane->navigate(InspectorDestination::keywordDetails(second.id));
  // A sub-screen belongs to the item it was opened for, so choosing another item also clears the
  // destination.
  f.viewModel.setSelection(b.id);
  EXPECT_NE(pane->channelForm(), nullptr);
  EXPECT_EQ(pane->destination(), std::nullopt);
}

TEST_F(InspectorTest, IconPickerWritesAtOnceAndStaysUntilBack) {
  const auto a = test::localChannel(QStringLiteral("A"));
  f.setItems({a});
  f.viewModel.setSelection(a.id);
  QTest::mouseClick(pane->channelForm()->identity()->iconButton(), Qt::LeftButton);
  auto* picker = pane->iconPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(pane->subScreenTitle()->text(), QStringLiteral("Icon"));
  EXPECT_EQ(picker->selectedTab(), IconPickerView::IconTab::icons);
  // The default "person" marks the first cell of "People".
  EXPECT_TRUE(picker->symbolCells().first()->isSelected());

  IconCell* star = nullptr;
  for (auto* cell : picker->symbolCells()) {
    // Cells are found by their accessible name, which is the symbol's name, so the test does not
    // depend on the order of the grid.
    if (cell->accessibleName() == QLatin1String("star.fill")) star = cell;
  }
  ASSERT_NE(star, nullptr);
  star->click();
  EXPECT_EQ(f.channelAt(0).image, ImageRepresentable::system(QStringLiteral("star.fill")));
  // The write changes the channel being shown, yet the same picker must stay open so that the user
  // can go on choosing.
  ASSERT_EQ(pane->iconPicker(), picker);
  EXPECT_TRUE(star->isSelected());
  EXPECT_FALSE(picker->symbolCells().first()->isSelected());

  // Leaving by the back button discards nothing: the form shows the image that was stored at the
  // click.
  QTest::mouseClick(pane->backButton(), Qt::LeftButton);
  ASSERT_NE(pane->channelForm(), nullptr);
  EXPECT_EQ(pane->channelForm()->identity()->iconView()->style().image,
            ImageRepresentable::system(QStringLiteral("star.fill")));
}

TEST_F(InspectorTest, WritesToARemovedItemAreDropped) {
  const auto a = test::localChannel(QStringLiteral("A"));
  f.setItems({a});
  f.viewModel.setSelection(a.id);
  // The handle is taken while the channel exists and outlives it, like a callback that still holds
  // it after a removal.
  auto handle = ItemHandle::channel(*f.data, a.id);
  f.setItems({});
  EXPECT_TRUE(pane->showsPlaceholder());
  auto value = handle.get();
  EXPECT_NE(value.id, a.id);  // a fresh default
  value.name = QStringLiteral("ghost");
  // Writing finds no item with the handle's id and does nothing; it must not bring the channel
  // back under the new name.
  handle.set(value);
  EXPECT_TRUE(f.data->configuration().channels().isEmpty());
}

TEST_F(InspectorTest, AFormWhoseChannelWasRemovedSurvivesLaterDeviceAndSettingChanges) {
  // The id "d" matches the device that appears later, so the remembered device turns up after the
  // form's channel is gone.
  f.settings->setValue(QStringLiteral("last-selected-audio-device"), QStringLiteral("d"));
  const auto a = test::localChannel(QStringLiteral("A"));
  f.setItems({a});
  f.viewModel.setSelection(a.id);
  ASSERT_NE(pane->channelForm(), nullptr);
  f.setItems({});
  EXPECT_TRUE(pane->showsPlaceholder());
  f.devices->change({test::device(QStringLiteral("d"), QStringLiteral("Desk"), {test::input(0)})});
  f.setSharing(true);
  // Gives queued work time to run, so a late reaction from the old form would show up before the
  // final checks.
  test::spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_TRUE(pane->showsPlaceholder());
  EXPECT_TRUE(f.data->configuration().channels().isEmpty());
}

TEST_F(InspectorTest, GroupFormMembersFollowTheSwitchesAndTheSelectButtons) {
  const auto a = test::localChannel(QStringLiteral("A"));
  const auto b = test::localChannel(QStringLiteral("B"));
  CommunicationGroup group(QUuid::createUuid());
  f.setItems({a, b, group});
  f.viewModel.setSelection(group.id);
  auto* form = pane->groupForm();
  ASSERT_NE(form, nullptr);
  auto* members = form->members();
  // The rows stand for the two channels in list order, A then B; the group itself gets none.
  ASSERT_EQ(members->rows().size(), 2);
  EXPECT_FALSE(members->selectNoneButton()->isEnabled());
  EXPECT_TRUE(members->selectAllButton()->isEnabled());

  // Members are kept in the order they join, not in list order: B is switched on first, so the
  // result is B, A.
  members->rows()[1]->toggle()->click();
  members->rows()[0]->toggle()->click();
  EXPECT_EQ(f.groupAt(2).channels, (QList<QUuid>{b.id, a.id}));
  // Two clicks take B out and put it back at the end: B, A becomes A and then A, B.
  members->rows()[1]->toggle()->click();
  members->rows()[1]->toggle()->click();
  EXPECT_EQ(f.groupAt(2).channels, (QList<QUuid>{a.id, b.id}));
  EXPECT_FALSE(form->members()->selectAllButton()->isEnabled());

  form->members()->selectNoneButton()->click();
  EXPECT_TRUE(f.groupAt(2).channels.isEmpty());
  // Starting from no members, Select All adds the channels in list order.
  form->members()->selectAllButton()->click();
  EXPECT_EQ(f.groupAt(2).channels, (QList<QUuid>{a.id, b.id}));
}

// Members are compared as a set: a member id stored twice neither counts as a second member
// nor hides a channel that is still out, and a disabled button looks disabled.
TEST_F(InspectorTest, SelectAllComparesMembersAsASetAndLooksDisabledWhenItIs) {
  const auto a = test::localChannel(QStringLiteral("A"));
  const auto b = test::localChannel(QStringLiteral("B"));
  CommunicationGroup group(QUuid::createUuid());
  // Two stored ids and two channels: comparing the counts would wrongly call the group full,
  // though B is still out.
  group.channels = {a.id, a.id};
  f.setItems({a, b, group});
  f.viewModel.setSelection(group.id);
  auto* form = pane->groupForm();
  ASSERT_NE(form, nullptr);
  QPushButton* selectAll = form->members()->selectAllButton();
  EXPECT_TRUE(selectAll->isEnabled()) << "B is not a member yet";
  // Taken while the button is enabled, as the picture the disabled one must differ from.
  const QImage enabled = selectAll->grab().toImage();

  form->members()->rows()[1]->toggle()->click();
  // The stored repeat of A was dropped; the new member joins once.
  EXPECT_EQ(f.groupAt(2).channels, (QList<QUuid>{a.id, b.id}));
  EXPECT_FALSE(selectAll->isEnabled()) << "every channel is a member";
  EXPECT_NE(selectAll->grab().toImage(), enabled) << "a disabled Select All must not look like an enabled one";
  EXPECT_TRUE(form->members()->selectNoneButton()->isEnabled());
}

TEST_F(InspectorTest, GroupSharingSectionFollowsTheSettingAndKeepsStoredValues) {
  CommunicationGroup group(QUuid::createUuid());
  // The group is already marked as shared, so the hidden section below is due to the app-wide
  // setting, which is still off.
  group.shareOnNetwork = true;
  group.groupPassword = QStringLiteral("secret");
  f.setItems({group});
  f.viewModel.setSelection(group.id);
  auto* form = pane->groupForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->sharingSection()->isHidden());
  f.setSharing(true);
  EXPECT_FALSE(form->sharingSection()->isHidden());
  EXPECT_FALSE(form->passwordRow()->isHidden());
  EXPECT_TRUE(form->passwordField()->isTextHidden());
  // Turning sharing off hides the password but does not erase it, so it is still there when
  // sharing is turned on again.
  form->shareSwitch()->click();
  EXPECT_FALSE(f.groupAt(0).shareOnNetwork);
  EXPECT_TRUE(form->passwordRow()->isHidden());
  EXPECT_EQ(f.groupAt(0).groupPassword, QStringLiteral("secret"));
}

}  // namespace
}  // namespace quorvel
