/*
 * Follows the selected sidebar item of main windows as actions, configuration changes, restored
 * storage and window switching act on it. Actions are broadcast to the main windows, and each
 * applies them to its own view model, whose selection is passed on to the data controller and to
 * the window's stored preference. A freshly opened window takes its stored selection first and
 * validates it in a later turn of the event loop, which is why fixtures spin the loop briefly
 * before a test starts.
 */
#include "ShellTestSupport.h"
#include "support/TestSupport.h"
#include "CommonHelpers/UuidRawValue.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Three items in the active configuration and one shown main window.
struct SelectionFixture : ShellFixture {
  CommunicationChannel first = channelNamed(QStringLiteral("First"));
  CommunicationChannel second = channelNamed(QStringLiteral("Second"));
  // Must stay below the two channels: members are initialised in declaration order, and the group
  // reads their ids.
  CommunicationGroup group = groupOf(QStringLiteral("Both"), {first.id, second.id});
  MainWindow* window = nullptr;

  SelectionFixture() {
    // The items are set before the window opens, so that its start checks find something to
    // select.
    setItems({first, second, group});
    window = windows->openMainWindow();
    // Lets the deferred start checks run. Otherwise they could replace a selection that the test
    // sets afterwards.
    spinEventLoop(std::chrono::milliseconds(20));
  }
  MainWindowViewModel& model() { return window->viewModel(); }
};

TEST(MainWindowSelection, TheStartChecksSelectTheFirstItem) {
  SelectionFixture f;
  EXPECT_EQ(f.model().selection(), f.first.id);
  // What a person sees: the first row of the sidebar is the selected one.
  auto* list = f.window->findChild<QListWidget*>(QStringLiteral("itemList"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentItem()->text(), QStringLiteral("First"));
}

TEST(MainWindowSelection, NextAndPreviousWalkTheItemsWithoutWrapping) {
  struct Case {
    const char* name;
    std::optional<int> start;  // index of the selected item; none for no selection, -1 for an unknown id
    bool next;
    std::optional<int> expected;  // index, none for unchanged
  };
  // A missing or unknown selection is treated as standing on the first item: next leads to index
  // 1, while previous has nowhere to go. The ends do not wrap, so next from index 2 and previous
  // from index 0 change nothing.
  const std::vector<Case> cases = {
      {"next without selection selects the second", std::nullopt, true, 1},
      {"previous without selection does nothing", std::nullopt, false, std::nullopt},
      {"previous on the first does nothing", 0, false, std::nullopt},
      {"next on the first selects the second", 0, true, 1},
      {"next on the last does nothing", 2, true, std::nullopt},
      {"previous on the last selects the middle", 2, false, 1},
      {"next on an unknown id selects the second", -1, true, 1},
      {"previous on an unknown id does nothing", -1, false, std::nullopt},
  };
  SelectionFixture f;
  const QList<QUuid> ids = {f.first.id, f.second.id, f.group.id};
  const QUuid unknown = QUuid::createUuid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<QUuid> start;
    // A negative index stands for an id outside the configuration. An empty start leaves the
    // selection cleared.
    if (c.start) start = *c.start < 0 ? unknown : ids[*c.start];
    // Every case sets its own start, so the result of the previous one does not leak through the
    // shared fixture.
    f.model().setSelection(start);
    if (c.next) f.actions.postSelectNextChannel();
    else f.actions.postSelectPreviousChannel();
    // "Unchanged" means equal to the start value, even when that is empty or the unknown id, so a
    // move that does nothing must not tidy the selection either.
    const std::optional<QUuid> expected = c.expected ? std::optional<QUuid>(ids[*c.expected]) : start;
    EXPECT_EQ(f.model().selection(), expected);
  }
}

TEST(MainWindowSelection, OneItemAndNoSelectionNextDoesNothing) {
  ShellFixture f;
  const auto only = channelNamed(QStringLiteral("Only"));
  f.setItems({only});
  auto* window = f.windows->openMainWindow();
  spinEventLoop(std::chrono::milliseconds(20));
  // The start checks have already selected the only item, so it is cleared here. Next then counts
  // from the first item and finds no second one.
  window->viewModel().setSelection(std::nullopt);
  f.actions.postSelectNextChannel();
  EXPECT_EQ(window->viewModel().selection(), std::nullopt);
}

TEST(MainWindowSelection, SelectChannelActionTakesOnlyIdentifiers) {
  SelectionFixture f;
  const QUuid unknown = QUuid::createUuid();
  f.actions.postSelectChannel(QVariant(f.group.id));
  EXPECT_EQ(f.model().selection(), f.group.id);
  // The id is valid but arrives as text, so it is ignored. The empty variant below is ignored as
  // well and does not clear the selection.
  f.actions.postSelectChannel(QVariant(f.first.id.toString()));
  EXPECT_EQ(f.model().selection(), f.group.id);
  f.actions.postSelectChannel(QVariant());
  EXPECT_EQ(f.model().selection(), f.group.id);
  f.actions.postSelectChannel(QVariant(unknown));
  // An id is accepted without checking that the configuration contains it.
  EXPECT_EQ(f.model().selection(), unknown);
}

TEST(MainWindowSelection, EveryMainWindowMovesFromItsOwnSelection) {
  SelectionFixture f;
  // A second main window (another configuration id) on the same active configuration.
  auto* other = f.windows->openMainWindow(QUuid::createUuid());
  spinEventLoop(std::chrono::milliseconds(20));
  other->viewModel().setSelection(f.second.id);
  f.model().setSelection(f.first.id);

  // One action moves both windows by one step, each from its own place: first to second here,
  // second to group in the other.
  f.actions.postSelectNextChannel();
  EXPECT_EQ(f.model().selection(), f.second.id);
  EXPECT_EQ(other->viewModel().selection(), f.group.id);
}

TEST(MainWindowSelection, ConfigurationChangesKeepOrReplaceTheSelection) {
  SelectionFixture f;
  f.model().setSelection(f.second.id);
  const auto newcomer = channelNamed(QStringLiteral("New"));

  // The selected item survives at a new position, so the selection follows the id and not the row.
  f.setItems({newcomer, f.second});
  EXPECT_EQ(f.model().selection(), f.second.id);
  // Now the selected item is gone, and the first item of the new list takes over. The emptied list
  // below leaves nothing to select.
  f.setItems({newcomer, f.first});
  EXPECT_EQ(f.model().selection(), newcomer.id);
  f.setItems({});
  EXPECT_EQ(f.model().selection(), std::nullopt);
}

TEST(MainWindowSelection, SelectionChangesReachTheDataController) {
  SelectionFixture f;
  f.model().setSelection(f.group.id);
  EXPECT_EQ(f.data->selectedItemID(), f.group.id);
  f.actions.postSelectPreviousChannel();
  EXPECT_EQ(f.data->selectedItemID(), f.second.id);
}

TEST(MainWindowSelection, ARestoredWindowReturnsToItsStoredItemThenValidates) {
  SelectionFixture f;
  f.model().setSelection(f.second.id);
  const QString key = f.window->storedSelectionKey();
  // The window's storage follows its selection.
  EXPECT_EQ(f.preferences.stringValue(key), UuidRawValue::toText(f.second.id));

  // The window is reopened with storage naming the group.
  f.preferences.setString(key, UuidRawValue::toText(f.group.id));
  const QUuid configurationID = f.data->configuration().id();
  f.window->close();
  // Closing does not have to remove the window at once. Waiting until it is gone ensures that the
  // next call opens a new window, which reads the storage again.
  waitUntil([&] { return f.windows->mainWindow(configurationID) == nullptr; });
  auto* reopened = f.windows->openMainWindow();
  // Checked without spinning the event loop, so the stored item must be in place as soon as the
  // window is returned.
  EXPECT_EQ(reopened->viewModel().selection(), f.group.id);

  // Storage naming an item that no longer exists: shown first, then the first item.
  const QUuid gone = QUuid::createUuid();
  f.preferences.setString(key, UuidRawValue::toText(gone));
  reopened->close();
  waitUntil([&] { return f.windows->mainWindow(configurationID) == nullptr; });
  auto* third = f.windows->openMainWindow();
  EXPECT_EQ(third->viewModel().selection(), gone);
  // The later validation finds that the id matches no item and falls back to the first one.
  EXPECT_TRUE(waitUntil([&] { return third->viewModel().selection() == f.first.id; }));
}

TEST(MainWindowSelection, ShowAndHideActOnEveryMainWindowAndKeepTheirState) {
  SelectionFixture f;
  auto* other = f.windows->openMainWindow(QUuid::createUuid());
  spinEventLoop(std::chrono::milliseconds(20));
  f.model().setSelection(f.group.id);
  // An open sheet is state that would be lost if hiding destroyed the window or its view model, so
  // it is checked again after showing.
  f.model().setChannelConfigurationSheet(ChannelConfigurationSheet::newGroup());

  f.actions.postHideWindow();
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_FALSE(other->isVisible());
  f.actions.postShowWindow();
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_TRUE(other->isVisible());
  EXPECT_EQ(f.model().selection(), f.group.id);
  EXPECT_TRUE(f.model().isSheetRunning());
}

TEST(MainWindowSelection, NotificationsNeverReachOtherWindows) {
  SelectionFixture f;
  // A plain widget outside the window registry. It is shown first, so that a hide action reaching
  // it would be noticed.
  QWidget settings;
  settings.setObjectName(QStringLiteral("settings"));
  settings.show();
  f.actions.postHideWindow();
  EXPECT_TRUE(settings.isVisible());
  EXPECT_FALSE(f.window->isVisible());
}

TEST(MainWindowSelection, OnlyTheFrontWindowIsFrontmost) {
  SelectionFixture f;
  auto* other = f.windows->openMainWindow(QUuid::createUuid());
  other->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(other));
  // Both flags are awaited together, because activation arrives through the window system and the
  // two windows need not hear of it at the same moment.
  EXPECT_TRUE(waitUntil([&] { return other->viewModel().isFrontmost() && !f.model().isFrontmost(); }));

  f.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
  EXPECT_TRUE(waitUntil([&] { return f.model().isFrontmost() && !other->viewModel().isFrontmost(); }));
}

}  // namespace
}  // namespace quorvel::test
