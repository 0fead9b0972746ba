/*
 * Exercises the two routing grids, channels against device inputs and groups against channels,
 * along with the window that switches between them and the plain grid they are drawn with. Tests
 * set up a DataController with fake devices, show a view, then click, type or open menus on the
 * real table. They check the outcome twice: in the table's headers and marks, and in the
 * configuration behind it. Cell and header clicks take effect after the event returns, so the
 * tests wait for their result. Small helpers turn headers and check marks into strings, so a whole
 * row is compared at once.
 */
#include "Data/DataController.h"
#include "Data/DataTestSupport.h"
#include "UI/Sidebar/ChannelMatrixGridView.h"
#include "UI/Sidebar/GroupMatrixGridView.h"
#include "UI/Sidebar/MatrixGridView.h"
#include "UI/Sidebar/RoutingMatrixWindow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {
namespace {

// Inputs are numbered from 0 here, while the grid's headers count from 1. A device made with 0
// inputs is valid and is used to show that it gets no column.
AudioDeviceDescriptor device(const QString& id, const QString& name, int inputs) {
  AudioDeviceDescriptor d;
  d.identifier = id;
  d.name = name;
  for (int i = 0; i < inputs; ++i) d.inputChannels.emplace_back(static_cast<std::uint32_t>(i), std::nullopt, 0);
  return d;
}

// The device and the input are separate, so a channel can have a device and no input yet. Sharing
// and the password are filled in so that tests can tell whether a routing change leaves them
// alone.
CommunicationChannel localChannel(const QString& name, std::optional<AudioDeviceDescriptor> dev = std::nullopt,
                                  std::optional<std::uint32_t> input = std::nullopt) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  LocalAudioSource source;
  source.device = std::move(dev);
  if (input) source.channel = AudioChannelDescriptor(*input, std::nullopt, 0);
  source.shareOnNetwork = true;
  source.channelPassword = QStringLiteral("secret");
  channel.source = source;
  return channel;
}

CommunicationChannel networkChannel(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource source;
  channel.source = source;
  return channel;
}

// Members are built in the order declared: the settings file lies in dir, so dir comes first. They
// are destroyed in reverse, so the controller goes while its settings and directory still exist.
struct MatrixFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  // Points into the watch that the controller's services own, so it is valid only while data
  // lives.
  FakeDeviceWatch* devices = nullptr;
  std::unique_ptr<DataController> data;

  MatrixFixture() {
    DataControllerServices services;
    services.settings = settings;
    auto watch = std::make_unique<FakeDeviceWatch>();
    // The address is taken before ownership moves on, because watch is empty after the move.
    devices = watch.get();
    services.deviceWatch = std::move(watch);
    services.permissions = std::make_unique<FakePermissions>();
    services.speechSynthesisFlag = [] { return false; };
    // Short delays keep the tests quick, as saving and device changes otherwise settle more slowly
    // than a test should wait.
    services.saveDebounce = std::chrono::milliseconds(50);
    services.deviceSettle = std::chrono::milliseconds(20);
    data = std::make_unique<DataController>(std::move(services));
  }

  void setItems(const QList<CommunicationItem>& items) {
    // Replaces the whole list of channels and groups, so each call starts from exactly the items
    // given.
    data->modifyConfiguration([&items](SessionConfiguration& configuration) { configuration.setChannels(items); });
  }
  // Returns a copy from the current configuration, so it has to be called again after each change.
  // It is empty once the channel is gone.
  std::optional<CommunicationChannel> channel(QUuid id) const { return data->configuration().channel(id); }
  QList<CommunicationGroup> groups() const { return data->configuration().communicationGroups(); }
};

// A hidden label gives the same empty string as a missing one, so comparing the text also proves
// that the label is on screen. The view must be shown first.
QString text(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label && label->isVisible() ? label->text() : QString();
}

// Reads the header items of the table itself, so it tells what the grid displays and not what the
// configuration holds.
QStringList columnHeaders(QTableWidget* table) {
  QStringList texts;
  for (int i = 0; i < table->columnCount(); ++i) texts << table->horizontalHeaderItem(i)->text();
  return texts;
}

QStringList rowHeaders(QTableWidget* table) {
  QStringList texts;
  for (int i = 0; i < table->rowCount(); ++i) texts << table->verticalHeaderItem(i)->text();
  return texts;
}

// Checked cells of one row as a string of 'x' and '.'.
QString rowChecks(QTableWidget* table, int row) {
  // A summary column gets a mark like the others. For one device with three inputs, the second of
  // them routed, the row reads "x.x.": summary, 1, 2, 3.
  QString marks;
  for (int c = 0; c < table->columnCount(); ++c) marks += table->item(row, c)->checkState() == Qt::Checked ? 'x' : '.';
  return marks;
}

// The cell's rectangle is in viewport coordinates, so the click goes to the viewport; sent to the
// table itself, it would be off by the size of the headers.
void clickCell(QTableWidget* table, int row, int column) {
  const QRect rect = table->visualRect(table->model()->index(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// Aims at the middle of the section, clear of the edges, where a press could be taken as a resize.
void clickColumnHeader(QTableWidget* table, int column) {
  auto* header = table->horizontalHeader();
  const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
}

// A failed ASSERT leaves only the function it stands in, which must return void. The calling test
// carries on, with the failure recorded.
void clickButton(QWidget* root, const char* name) {
  auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_TRUE(button && button->isVisible()) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

bool pickerVisible(QWidget* root) {
  auto* picker = root->findChild<QComboBox*>(QStringLiteral("tabPicker"));
  return picker && picker->isVisible();
}

using ChannelMatrixTest = MatrixFixture;

// Walks through the states in order: no channels, then a channel but no inputs, then the grid. The
// device without inputs in between must not count as an input source.
TEST_F(ChannelMatrixTest, EmptyStatesNameWhatIsMissingAndAddChannelAppends) {
  ChannelMatrixGridView view(*data, devices);
  view.setTabPicker(new QComboBox);
  // The name is what pickerVisible searches for. Finding the picker from the view also shows that
  // the view has taken it in as a child.
  view.findChild<QComboBox*>()->setObjectName(QStringLiteral("tabPicker"));
  view.show();
  EXPECT_EQ(text(&view, "emptyTitle"), "No Channels");
  EXPECT_EQ(text(&view, "emptyDescription"), "Add a channel to start routing audio inputs.");
  // With nothing to route the picker stays hidden; it comes back further down, together with the
  // grid.
  EXPECT_FALSE(pickerVisible(&view));

  clickButton(&view, "emptyAddButton");
  ASSERT_EQ(data->configuration().communicationChannels().size(), 1);
  // The added channel is stored without a name. The "Untitled" seen at the end is only how the row
  // header shows that.
  EXPECT_TRUE(data->configuration().communicationChannels()[0].name.isEmpty());
  EXPECT_EQ(text(&view, "emptyTitle"), "No Audio Inputs");
  EXPECT_EQ(text(&view, "emptyDescription"), "Connect an audio input device.");

  devices->change({device("out", "Speakers", 0)});  // a device without inputs gives no column
  EXPECT_EQ(text(&view, "emptyTitle"), "No Audio Inputs");

  devices->change({device("mic", "Desk Mic", 2)});
  EXPECT_TRUE(view.grid()->isVisible());
  EXPECT_TRUE(pickerVisible(&view));
  EXPECT_EQ(rowHeaders(view.grid()->table()), QStringList{"Untitled"});
}

// Each device takes one summary column plus one for each input, so this setup has 1 + 3 + 1 + 1 =
// 6 columns. Collapsing the first block leaves 1 + 1 + 1 = 3.
TEST_F(ChannelMatrixTest, DeviceBlocksCollapseToTheirSummaryColumn) {
  const auto mic = device("mic", "Desk Mic", 3);
  devices->change({mic, device("usb", "USB Box", 1)});
  setItems({localChannel(QStringLiteral("Host"))});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  auto* table = view.grid()->table();
  EXPECT_EQ(columnHeaders(table), (QStringList{"▾ Desk Mic", "1", "2", "3", "▾ USB Box", "1"}));

  clickColumnHeader(table, 0);
  ASSERT_TRUE(waitUntil([&] { return table->columnCount() == 3; }));
  EXPECT_EQ(columnHeaders(table), (QStringList{"▸ Desk Mic", "▾ USB Box", "1"}));

  // The collapsed block still starts at column 0, so the same click opens it again.
  clickColumnHeader(table, 0);
  ASSERT_TRUE(waitUntil([&] { return table->columnCount() == 6; }));
  EXPECT_EQ(columnHeaders(table)[0], "▾ Desk Mic");
}

TEST_F(ChannelMatrixTest, ClicksMoveAndClearTheRoutingKeepingSharing) {
  const auto mic = device("mic", "Desk Mic", 3);
  devices->change({mic});
  // Input 1 counts from 0, so it is the column headed "2", at table column 2 after the summary.
  const auto host = localChannel(QStringLiteral("Host"), mic, 1);
  const auto guest = localChannel(QStringLiteral("Guest"), mic);  // a device but no input
  const auto typed = localChannel(QStringLiteral("Typed"));
  setItems({host, guest, typed});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  auto* table = view.grid()->table();
  EXPECT_EQ(rowHeaders(table), (QStringList{"Host", "Guest", "Typed"}));
  EXPECT_EQ(rowChecks(table, 0), "x.x.");
  // A device without an input marks the summary cell alone, and a channel with neither has no
  // marks.
  EXPECT_EQ(rowChecks(table, 1), "x...");
  EXPECT_EQ(rowChecks(table, 2), "....");

  clickCell(table, 0, 3);
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == "x..x"; }));
  // Table column 3 stands for input index 2, as column 0 is the summary.
  EXPECT_EQ(std::get<LocalAudioSource>(channel(host.id)->source).channel->index, 2u);

  // Clicking the input that is already active takes the routing away. The device goes with it, so
  // the summary mark disappears as well.
  clickCell(table, 0, 3);
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == "...."; }));
  const auto cleared = std::get<LocalAudioSource>(channel(host.id)->source);
  EXPECT_FALSE(cleared.device.has_value());
  // Sharing and the password do not belong to the routing, so clearing it must leave them as they
  // were.
  EXPECT_TRUE(cleared.shareOnNetwork);
  EXPECT_EQ(cleared.channelPassword, "secret");

  // Summary cells take no clicks; a channel without a device takes the clicked input.
  clickCell(table, 1, 0);
  clickCell(table, 2, 1);
  // Waiting for the second click also gives the first one time to act, so the unchanged row
  // checked afterwards means the summary click did nothing.
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 2) == "xx.."; }));
  EXPECT_EQ(rowChecks(table, 1), "x...");
}

// A network channel's input cells are disabled, while the summary cell stays enabled. The click on
// an input must change neither the configuration nor the marks.
TEST_F(ChannelMatrixTest, NetworkChannelCellsAreDisabledAndIgnoreClicks) {
  devices->change({device("mic", "Desk Mic", 2)});
  const auto remote = networkChannel(QStringLiteral("Remote"));
  setItems({remote});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  auto* table = view.grid()->table();
  EXPECT_TRUE(table->item(0, 0)->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEnabled);
  const auto before = data->configuration();
  clickCell(table, 0, 1);
  // Nothing is expected to happen, so there is no condition to wait for. A fixed spin gives a
  // wrong change the chance to show.
  spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_EQ(data->configuration(), before);
  EXPECT_EQ(rowChecks(table, 0), "...");
}

// Typing is stored key by key, without the editor being committed. The group holds both channels,
// so deleting one also shows what becomes of its membership.
TEST_F(ChannelMatrixTest, RowHeaderRenamesAsTypedAndMenuDeletesLocalChannelsOnly) {
  devices->change({device("mic", "Desk Mic", 1)});
  const auto host = localChannel(QStringLiteral("Host"));
  const auto remote = networkChannel(QStringLiteral("Remote"));
  CommunicationGroup group(QUuid::createUuid());
  group.channels = {host.id, remote.id};
  setItems({host, remote, group});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  auto* table = view.grid()->table();

  QLineEdit* editor = view.grid()->editRowName(0);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), "Host");
  EXPECT_EQ(editor->placeholderText(), "Untitled");
  editor->clear();
  QTest::keyClicks(editor, QStringLiteral("Ann"));
  EXPECT_EQ(channel(host.id)->name, "Ann");
  // The header follows the typing while the editor is still open, and the other row is untouched.
  EXPECT_EQ(rowHeaders(table), (QStringList{"Ann", "Remote"}));
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(channel(host.id)->name, "An");

  // The menu is made without a parent, so the test owns it and has to delete it.
  std::unique_ptr<QMenu> remoteMenu(view.makeRowMenu(1, nullptr));
  ASSERT_EQ(remoteMenu->actions().size(), 1);
  EXPECT_EQ(remoteMenu->actions()[0]->text(), "Delete Channel");
  // The entry is still listed for a network channel, but it cannot be chosen.
  EXPECT_FALSE(remoteMenu->actions()[0]->isEnabled());

  std::unique_ptr<QMenu> hostMenu(view.makeRowMenu(0, nullptr));
  EXPECT_TRUE(hostMenu->actions()[0]->isEnabled());
  // Triggering the action runs the deletion directly, with no need to open the menu on screen.
  hostMenu->actions()[0]->trigger();
  EXPECT_FALSE(channel(host.id).has_value());
  EXPECT_EQ(groups()[0].channels, QList<QUuid>{remote.id});  // memberships follow the deletion
  EXPECT_EQ(rowHeaders(table), QStringList{"Remote"});
}

TEST_F(ChannelMatrixTest, AContextClickOnARowHeaderOpensThatRowsMenu) {
  devices->change({device("mic", "Desk Mic", 1)});
  setItems({localChannel(QStringLiteral("Host")), networkChannel(QStringLiteral("Remote"))});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  QHeaderView* header = view.grid()->table()->verticalHeader();
  // Section positions and popups depend on a window that is really on screen, so the test waits
  // for that first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // Row 1 is the last one, so five pixels past its end lies inside no row.
  const int below = header->sectionViewportPosition(1) + header->sectionSize(1) + 5;
  // The signal stands in for a right click; its position is in the header's own coordinates.
  emit header->customContextMenuRequested(QPoint(5, below));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no row under the click: no menu";

  emit header->customContextMenuRequested(QPoint(5, header->sectionViewportPosition(1) + 2));
  // The QPointer turns null when the menu is deleted, which is how the last check can tell that
  // closing also frees it.
  QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Delete Channel");
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "the menu is the network channel's";
  menu->close();
  EXPECT_TRUE(test::waitUntil([&] { return menu.isNull(); })) << "a closed menu is deleted";
}

using GroupMatrixTest = MatrixFixture;

// The group has no name, so the field is empty and "Untitled" is only its placeholder. Typing
// therefore gives "Pan" and nothing in front of it, and the members stay as they were.
TEST_F(GroupMatrixTest, RowHeaderRenamesTheGroupAsTyped) {
  const auto a = localChannel(QStringLiteral("A"));
  CommunicationGroup group(QUuid::createUuid());
  group.channels = {a.id};
  setItems({a, group});
  GroupMatrixGridView view(*data);
  view.show();
  QLineEdit* editor = view.grid()->editRowName(0);
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->text().isEmpty());
  EXPECT_EQ(editor->placeholderText(), "Untitled");
  QTest::keyClicks(editor, QStringLiteral("Pan"));
  EXPECT_EQ(groups()[0].name, "Pan");
  EXPECT_EQ(groups()[0].channels, QList<QUuid>{a.id});
  EXPECT_EQ(rowHeaders(view.grid()->table()), QStringList{"Pan"});
}

// An unnamed group's row reads "Untitled" as a placeholder does, in italics and unlike the
// named group above it; its stored name stays empty.
TEST_F(GroupMatrixTest, AnUnnamedGroupReadsUntitledAsAPlaceholder) {
  // The channel is needed even though only row headers are checked: with groups but no channels,
  // the view shows its empty state instead of the grid.
  const auto host = localChannel(QStringLiteral("Host"));
  CommunicationGroup named(QUuid::createUuid());
  named.name = QStringLiteral("Panel");
  CommunicationGroup unnamed(QUuid::createUuid());
  setItems({host, named, unnamed});
  GroupMatrixGridView view(*data);
  view.show();
  auto* table = view.grid()->table();
  ASSERT_EQ(rowHeaders(table), (QStringList{"Panel", "Untitled"}));
  const QTableWidgetItem* name = table->verticalHeaderItem(0);
  const QTableWidgetItem* untitled = table->verticalHeaderItem(1);
  EXPECT_FALSE(name->font().italic());
  EXPECT_TRUE(untitled->font().italic());
  EXPECT_NE(untitled->foreground().color(), name->foreground().color());
  EXPECT_TRUE(groups()[1].name.isEmpty());
}

// Missing groups are reported before missing channels: with neither, the text asks for a group
// first. Once a group exists, the same labels ask for channels.
TEST_F(GroupMatrixTest, EmptyStatesAndAddGroup) {
  GroupMatrixGridView view(*data);
  view.show();
  EXPECT_EQ(text(&view, "emptyTitle"), "No Groups");
  EXPECT_EQ(text(&view, "emptyDescription"), "Add a group to manage channel collections.");
  clickButton(&view, "emptyAddButton");
  ASSERT_EQ(groups().size(), 1);
  EXPECT_EQ(text(&view, "emptyTitle"), "No Channels");
  EXPECT_EQ(text(&view, "emptyDescription"), "Add channels first, then assign them to groups.");

  // The channel is added through the data and not through the view, so the grid has to follow a
  // change made elsewhere.
  data->modifyConfiguration([](SessionConfiguration& c) { c.add(localChannel(QStringLiteral("Host"))); });
  auto* table = view.grid()->table();
  EXPECT_TRUE(table->isVisible());
  EXPECT_EQ(rowHeaders(table), QStringList{"Untitled"});
  EXPECT_EQ(columnHeaders(table), QStringList{"Host"});
  EXPECT_EQ(rowChecks(table, 0), ".");
  EXPECT_TRUE(groups()[0].name.isEmpty());
}

// Membership keeps an order of its own, apart from the order of the columns. Removing a channel
// and adding it back therefore moves it to the end.
TEST_F(GroupMatrixTest, ClickTogglesMembershipAppendingAtTheEnd) {
  const auto a = localChannel(QStringLiteral("A"));
  const auto b = localChannel(QStringLiteral("B"));
  const auto unnamed = localChannel(QString());
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Panel");
  group.channels = {a.id, b.id};
  setItems({a, b, unnamed, group});
  GroupMatrixGridView view(*data);
  view.show();
  auto* table = view.grid()->table();
  EXPECT_EQ(columnHeaders(table), (QStringList{"A", "B", "Untitled"}));
  // The unnamed channel's header is a placeholder, drawn unlike the real names.
  EXPECT_NE(table->horizontalHeaderItem(2)->foreground().color(), table->horizontalHeaderItem(0)->foreground().color());
  EXPECT_TRUE(data->configuration().channel(unnamed.id)->name.isEmpty());
  EXPECT_EQ(rowHeaders(table), QStringList{"Panel"});
  EXPECT_EQ(rowChecks(table, 0), "xx.");

  clickCell(table, 0, 0);
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == ".x."; }));
  clickCell(table, 0, 0);
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == "xx."; }));
  // The marks read "xx." as they did at the start, but the list has changed from A, B to B, A.
  // Only the stored list shows the difference.
  EXPECT_EQ(groups()[0].channels, (QList<QUuid>{b.id, a.id}));
}

// From the keyboard: arrows move between cells, and Space, Return and Enter toggle the focused
// cell as a click does, leaving the keyboard on that cell.
TEST_F(GroupMatrixTest, ArrowsMoveAndSpaceOrReturnToggleTheFocusedCell) {
  const auto a = localChannel(QStringLiteral("A"));
  const auto b = localChannel(QStringLiteral("B"));
  const auto c = localChannel(QStringLiteral("C"));
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Panel");
  group.channels = {a.id};
  setItems({a, b, c, group});
  GroupMatrixGridView view(*data);
  view.show();
  view.activateWindow();
  // Keyboard focus goes to the active window only, so the keys would miss the table without this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto* table = view.grid()->table();
  table->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }));
  // Moves the current cell without changing the selection, so the walk starts from a known place.
  table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(rowChecks(table, 0), "x..");

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The marks of the row after the key, in the form rowChecks gives them.
    const char* checks;
    // Where the current cell must be after the key. Arrows move it; a toggle leaves it where it
    // was.
    int column;
  };
  // The arrows change only the column, and the toggles only the marks. B goes on with Space and
  // off with Return, C goes on with the keypad's Enter, and A goes off with the last Space,
  // leaving C alone.
  const Step steps[] = {
      {Qt::Key_Right, Qt::NoModifier, "x..", 1},  {Qt::Key_Space, Qt::NoModifier, "xx.", 1},
      {Qt::Key_Return, Qt::NoModifier, "x..", 1}, {Qt::Key_Right, Qt::NoModifier, "x..", 2},
      {Qt::Key_Enter, Qt::KeypadModifier, "x.x", 2}, {Qt::Key_Left, Qt::NoModifier, "x.x", 1},
      {Qt::Key_Left, Qt::NoModifier, "x.x", 0},   {Qt::Key_Space, Qt::NoModifier, "..x", 0},
  };
  for (const Step& step : steps) {
    QTest::keyClick(table, step.key, step.modifiers);
    // A toggle may arrive after the key event has returned, so the marks are awaited. For an arrow
    // they already match and the wait ends at once.
    ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == QString::fromLatin1(step.checks); }))
        << "after key " << step.key << ": " << rowChecks(table, 0).toStdString() << ", not " << step.checks;
    EXPECT_EQ(table->currentColumn(), step.column) << "after key " << step.key;
    EXPECT_EQ(table->currentRow(), 0);
    // Redrawing the row after a toggle must not take the focus away, or the next key would go
    // nowhere.
    EXPECT_EQ(QApplication::focusWidget(), table);
  }
  EXPECT_EQ(groups()[0].channels, (QList<QUuid>{c.id}));
}

// Space on a summary cell changes nothing, as a click there does; on an input it routes.
TEST_F(ChannelMatrixTest, SpaceRoutesOnAnInputAndIgnoresASummaryCell) {
  const auto mic = device("mic", "Desk Mic", 3);
  devices->change({mic});
  const auto host = localChannel(QStringLiteral("Host"), mic, 1);
  setItems({host});
  ChannelMatrixGridView view(*data, devices);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto* table = view.grid()->table();
  table->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }));
  ASSERT_EQ(rowChecks(table, 0), "x.x.");
  table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
  const auto before = data->configuration();
  QTest::keyClick(table, Qt::Key_Space);
  QCoreApplication::processEvents();  // a tap is delivered after the key returns
  // Three steps from the summary at column 0 reach column 3, which is input index 2.
  for (int i = 0; i < 3; ++i) QTest::keyClick(table, Qt::Key_Right);
  // Compared only after the arrows, so a late effect of the first Space would be caught before the
  // second one changes the routing on purpose.
  EXPECT_EQ(data->configuration(), before) << "Space on the summary cell changed the routing";
  QTest::keyClick(table, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return rowChecks(table, 0) == "x..x"; }));
  EXPECT_EQ(std::get<LocalAudioSource>(channel(host.id)->source).channel->index, 2u);
}

// A group made up of network channels alone is locked and marked in its header. Mixed also holds a
// local channel, so it stays editable although it shares R1.
TEST_F(GroupMatrixTest, NetworkGroupRowIsLockedAndItsMenuRemovesMembers) {
  const auto local = localChannel(QStringLiteral("Local"));
  const auto r1 = networkChannel(QStringLiteral("R1"));
  const auto r2 = networkChannel(QStringLiteral("R2"));
  CommunicationGroup remote(QUuid::createUuid());
  remote.name = QStringLiteral("Remote");
  remote.channels = {r1.id, r2.id};
  CommunicationGroup mixed(QUuid::createUuid());
  mixed.name = QStringLiteral("Mixed");
  mixed.channels = {local.id, r1.id};
  setItems({local, r1, r2, remote, mixed});
  GroupMatrixGridView view(*data);
  view.show();
  auto* table = view.grid()->table();
  EXPECT_EQ(rowHeaders(table), (QStringList{"Remote (network)", "Mixed"}));
  // Locking shows in the cell flags: the network group's cell is disabled, the cell below it is
  // not.
  EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(table->item(1, 0)->flags() & Qt::ItemIsEnabled);

  const auto before = data->configuration();
  clickCell(table, 0, 0);
  spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_EQ(data->configuration(), before);

  std::unique_ptr<QMenu> mixedMenu(view.makeRowMenu(1, nullptr));
  ASSERT_EQ(mixedMenu->actions().size(), 1);
  EXPECT_EQ(mixedMenu->actions()[0]->text(), "Delete Group");
  std::unique_ptr<QMenu> remoteMenu(view.makeRowMenu(0, nullptr));
  ASSERT_EQ(remoteMenu->actions().size(), 1);
  // The wording differs because the effect does: this entry also deletes the channels in the
  // group, while "Delete Group" leaves them in place.
  EXPECT_EQ(remoteMenu->actions()[0]->text(), "Remove Group & Members");

  // R1 and R2 are deleted with the group, so R1 also drops out of Mixed and both columns
  // disappear. Local is the one channel left.
  remoteMenu->actions()[0]->trigger();
  EXPECT_EQ(data->configuration().communicationChannels().size(), 1);
  ASSERT_EQ(groups().size(), 1);
  EXPECT_EQ(groups()[0].channels, QList<QUuid>{local.id});
  EXPECT_EQ(rowHeaders(table), QStringList{"Mixed"});
  EXPECT_EQ(columnHeaders(table), QStringList{"Local"});

  // The menu is made anew, since Mixed has moved up to row 0 after the removal.
  std::unique_ptr<QMenu> deleteMenu(view.makeRowMenu(0, nullptr));
  deleteMenu->actions()[0]->trigger();
  EXPECT_TRUE(groups().isEmpty());
  // Deleting an ordinary group keeps its channel, so the view now lacks only groups.
  EXPECT_EQ(data->configuration().communicationChannels().size(), 1);
  EXPECT_EQ(text(&view, "emptyTitle"), "No Groups");
}

using RoutingMatrixWindowTest = MatrixFixture;

// Goes from channels to groups and back. A block collapsed before the switch must be open on
// return, so collapsing lasts only as long as the grid it was done in.
TEST_F(RoutingMatrixWindowTest, StartsOnChannelsAndSwitchingForgetsCollapsedDevices) {
  devices->change({device("mic", "Desk Mic", 2)});
  const auto host = localChannel(QStringLiteral("Host"));
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Panel");
  setItems({host, group});
  std::unique_ptr<QWidget> window(makeRoutingMatrixWindow(*data, devices));
  window->show();
  EXPECT_EQ(window->windowTitle(), "Routing Matrix");
  auto* view = qobject_cast<RoutingMatrixView*>(window.get());
  ASSERT_TRUE(view);
  auto* channels = qobject_cast<ChannelMatrixGridView*>(view->currentGrid());
  ASSERT_TRUE(channels);
  auto* picker = window->findChild<QComboBox*>(QStringLiteral("tabPicker"));
  ASSERT_TRUE(picker && picker->isVisible());
  EXPECT_EQ(picker->currentText(), "Channels");
  EXPECT_EQ(picker->itemText(1), "Groups");

  clickColumnHeader(channels->grid()->table(), 0);
  // Only the device's summary column is left once its two inputs are folded away.
  ASSERT_TRUE(waitUntil([&] { return channels->grid()->table()->columnCount() == 1; }));

  picker->setCurrentIndex(1);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<GroupMatrixGridView*>(view->currentGrid()) != nullptr; }));
  auto* groupsGrid = qobject_cast<GroupMatrixGridView*>(view->currentGrid());
  EXPECT_EQ(rowHeaders(groupsGrid->grid()->table()), QStringList{"Panel"});
  clickCell(groupsGrid->grid()->table(), 0, 0);
  // The group starts out empty, so this one click must make the channel its only member. It also
  // shows that the grid is live after the switch.
  ASSERT_TRUE(waitUntil([&] { return groups()[0].channels == QList<QUuid>{host.id}; }, std::chrono::seconds(2)));

  // The picker is looked up again inside the current grid, since the pointer from before the
  // switch belongs to the earlier one.
  picker = view->currentGrid()->findChild<QComboBox*>(QStringLiteral("tabPicker"));
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->currentText(), "Groups");
  picker->setCurrentIndex(0);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChannelMatrixGridView*>(view->currentGrid()) != nullptr; }));
  channels = qobject_cast<ChannelMatrixGridView*>(view->currentGrid());
  // All three columns are back, although the block was collapsed when the channels were left.
  EXPECT_EQ(columnHeaders(channels->grid()->table()), (QStringList{"▾ Desk Mic", "1", "2"}));
}

// What the grid draws at the middle of a cell.
QColor cellCentre(QTableWidget* table, const QImage& image, int row, int column) {
  const QRect rect = table->visualRect(table->model()->index(row, column));
  // The rectangle is relative to the viewport, while the picture covers the whole window, so the
  // point is mapped before the pixel is read.
  return image.pixelColor(table->viewport()->mapTo(table->window(), rect.center()));
}

// Adds up the differences in red, green and blue: 0 for equal colours, up to 765 between black and
// white. Transparency is not compared.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(MatrixGrid, DisabledCellsShowNoMarkSummaryCellsTheirSoftMarkerAndTheGridItsName) {
  // Columns: summary on, disabled but on, plain on, disabled off, summary off.
  MatrixGridView grid;
  MatrixGridContent content;
  content.rowCount = 1;
  content.columnCount = 5;
  content.isCellSummary = [](int, int column) { return column == 0 || column == 4; };
  content.isCellDisabled = [](int, int column) { return column == 1 || column == 3; };
  // Columns 0 to 2 are on. Column 1 is on and disabled at once, and column 3 is its counterpart
  // that is off, so the two can be compared.
  content.isCellActive = [](int, int column) { return column <= 2; };
  content.onCellTap = [](int, int) {};
  grid.setContent(content);
  grid.resize(500, 300);
  grid.show();
  auto* table = grid.table();
  // All colours are read from this one picture, so they show the same drawing of the grid.
  const QImage image = grid.grab().toImage();

  EXPECT_EQ(cellCentre(table, image, 0, 1), cellCentre(table, image, 0, 3)) << "a disabled cell never shows it is on";
  // The check state is off as well, so the mark is missing from the item itself and not merely
  // painted over.
  EXPECT_EQ(table->item(0, 1)->checkState(), Qt::Unchecked);
  EXPECT_NE(cellCentre(table, image, 0, 2), cellCentre(table, image, 0, 3)) << "a plain cell that is on is marked";
  const QColor accent = grid.palette().color(QPalette::Highlight);
  // The marker is a softened accent, so no exact colour is expected. It is enough that the active
  // summary cell lies nearer to the accent than the inactive one.
  EXPECT_LT(distance(cellCentre(table, image, 0, 0), accent), distance(cellCentre(table, image, 0, 4), accent))
      << "an active summary cell carries the accent marker";
  EXPECT_NE(cellCentre(table, image, 0, 0), accent) << "the summary marker is softer than the accent itself";
  EXPECT_EQ(grid.accessibleName(), QStringLiteral("Matrix grid, 1 rows by 5 columns"));
  // The table takes the same name as the grid around it, so assistive tools announce the size on
  // whichever of the two they reach.
  EXPECT_EQ(table->accessibleName(), grid.accessibleName());
}

}  // namespace
}  // namespace quorvel::test
