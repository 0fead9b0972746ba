/*
 * Drives the wired application as a person or a controller would, then checks what its windows,
 * sheets and data show. Each test makes its own Application, triggers commands, sends keys or
 * emits signals, and reads the outcome from widgets or the data controller. A key sequence goes to
 * a window only after it was brought to the front, because shortcuts follow the active window.
 * Outcomes that need the event loop are polled with a time limit; those checked without waiting
 * must hold as soon as the call returns.
 */
#include "support/FreePort.h"
#include "ApplicationFixture.h"
#include "App/OtherMachine.h"
#include "App/ApplicationWindows.h"
#include "App/ControlServices.h"
#include "Automation/AutomationNotifications.h"
#include "App/MainWindowTranscriptState.h"
#include "Channels/DataNetworkClientManager.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Data/DataController.h"
#include "Data/DataTestSupport.h"
#include "NetworkBroadcast/TranscriptSharingService.h"
#include "NetworkUtility/NetworkInfo.h"
#include "UI/Channels/ChannelViewsInstaller.h"
#include "UI/Channels/KeywordFieldsForm.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Channels/NewChannelSheetView.h"
#include "UI/Channels/NewGroupSheetView.h"
#include "UI/Settings/AddKeywordSheet.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Settings/SettingsWindows.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SharingSettingsPage.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MainSplitView.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Transcript/DataControllerTranscriptSource.h"
#include "UI/Transcript/TranscriptCommands.h"
#include "UI/Transcript/TranscriptPane.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Transcript/TranscriptEntry.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;


TEST(ApplicationWindows, ManageConfigurationsOpensTheConfigurationsPageWithItsHistoryCleared) {
  Application a;
  a.settingsModel.setCurrentPage(SettingsPage::forTab(SettingsTab::osc));
  a.settingsModel.setCurrentPage(SettingsPage::forTab(SettingsTab::sharing));
  // Two page changes have left something to go back to. Without this check the empty histories
  // below could simply be those of an untouched model.
  ASSERT_FALSE(a.settingsModel.backHistory().isEmpty());

  a.commands().action(QStringLiteral("Manage Configurations…"))->trigger();
  // The cast gives null both when no window is open and when it is of another class, so the
  // assertion below covers the two cases.
  auto* settings = qobject_cast<SettingsWindow*>(a.windows().singleWindow(Scenes::kSettings));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(settings->shownPage(), SettingsPage::configurationPage());
  EXPECT_EQ(settings->pageTitle()->text(), QStringLiteral("Configurations"));
  EXPECT_TRUE(a.settingsModel.backHistory().isEmpty());
  EXPECT_TRUE(a.settingsModel.forwardHistory().isEmpty());
  EXPECT_FALSE(settings->backButton()->isEnabled());
}

TEST(ApplicationWindows, TheSettingsWindowHasTheApplicationsCommandsAndOpensTheActivityLog) {
  Application a;
  a.commands().action(QStringLiteral("Settings…"))->trigger();
  QWidget* settings = a.windows().singleWindow(Scenes::kSettings);
  ASSERT_NE(settings, nullptr);
  QMenuBar* bar = menuBarOf(settings);
  ASSERT_NE(bar, nullptr) << "the settings window shows the application's menus";
  QAction* close = menuItem(bar, QStringLiteral("Close Window"));
  QAction* log = menuItem(bar, QStringLiteral("Activity Log"));
  QAction* quit = a.commands().action(QStringLiteral("Quit"));
  ASSERT_NE(quit, nullptr);
  // Compares pointers: the settings menu must hold the very action that the commands object hands
  // out, not a second one with the same text. The lookup uses the action's own text because that
  // text goes on after the word "Quit", so the plain title would not match.
  EXPECT_EQ(menuItem(bar, quit->text()), quit);
  EXPECT_TRUE(quit->text().startsWith(QStringLiteral("&Quit ")));
  ASSERT_TRUE(close && log && quit);
  EXPECT_EQ(close->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
  EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
  // The test does not fix which keys these are, only that there are some, since the next step
  // presses them.
  EXPECT_FALSE(log->shortcut().isEmpty());

  // The activity log by its keys, from the settings window.
  ASSERT_TRUE(bringToFront(settings));
  QTest::keySequence(settings, log->shortcut());
  QWidget* activity = a.windows().singleWindow(Scenes::kActivityLog);
  ASSERT_NE(activity, nullptr) << "the activity log is reachable";
  EXPECT_TRUE(activity->isVisible());
  EXPECT_EQ(activity->windowTitle(), QStringLiteral("Activity Log"));

  // Ctrl+W closes whichever window has the keyboard: the log, then settings.
  ASSERT_TRUE(bringToFront(activity));
  QTest::keySequence(activity, QKeySequence(QStringLiteral("Ctrl+W")));
  // The lookup gives null only once the window is gone, which may take turns of the event loop
  // after the key press, hence the polling.
  EXPECT_TRUE(waitUntil([&] { return a.windows().singleWindow(Scenes::kActivityLog) == nullptr; }, 30s));
  ASSERT_TRUE(bringToFront(settings));
  QTest::keySequence(settings, QKeySequence(QStringLiteral("Ctrl+W")));
  EXPECT_TRUE(waitUntil([&] { return a.windows().singleWindow(Scenes::kSettings) == nullptr; }, 30s));
  EXPECT_NE(a.mainWindow(), nullptr) << "the main window stays";
}

TEST(ApplicationWindows, AClosedMainWindowComesBackFromTheWindowMenuOfSettings) {
  Application a;
  a.commands().action(QStringLiteral("Settings…"))->trigger();
  QWidget* settings = a.windows().singleWindow(Scenes::kSettings);
  ASSERT_NE(settings, nullptr);
  // Closing leaves the deletion posted to the event loop. Delivering it by hand makes the window
  // disappear before the lookup that must find nothing.
  a.mainWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(a.mainWindow(), nullptr);
  ASSERT_TRUE(bringToFront(settings));
  // The keys go to settings, as the main window no longer exists to take them. The new window has
  // to be there when the key press returns; nothing waits for it.
  QTest::keySequence(settings, QKeySequence(Qt::CTRL | Qt::Key_0));
  ASSERT_NE(a.mainWindow(), nullptr);
  EXPECT_TRUE(a.mainWindow()->isVisible());
}

// Asking for a window that is minimised brings it back, by the menu and by its keys.
TEST(ApplicationWindows, SettingsComesBackWhenItWasMinimised) {
  Application a;
  QAction* settingsCommand = a.commands().action(QStringLiteral("Settings…"));
  ASSERT_NE(settingsCommand, nullptr);
  settingsCommand->trigger();
  QWidget* settings = a.windows().singleWindow(Scenes::kSettings);
  ASSERT_NE(settings, nullptr);

  settings->showMinimized();
  // The window system may report the minimised state later. Without this wait the check for "not
  // minimised" further down could pass before the window was ever minimised.
  ASSERT_TRUE(waitUntil([&] { return settings->isMinimized(); }, 30s));
  settingsCommand->trigger();
  EXPECT_EQ(a.windows().singleWindow(Scenes::kSettings), settings) << "the same window, not a second one";
  EXPECT_TRUE(waitUntil([&] { return !settings->isMinimized() && settings->isVisible(); }, 30s));

  settings->showMinimized();
  ASSERT_TRUE(waitUntil([&] { return settings->isMinimized(); }, 30s));
  // The second round presses the keys in the main window, because a minimised window cannot be the
  // active one that receives them.
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  QTest::keySequence(main, settingsCommand->shortcut());
  EXPECT_TRUE(waitUntil([&] { return !settings->isMinimized() && settings->isVisible(); }, 30s));
}

TEST(ApplicationWindows, CtrlQQuitsFromAWindowWithoutMenus) {
  Application a;
  a.commands().action(QStringLiteral("Activity Log"))->trigger();
  QWidget* activity = a.windows().singleWindow(Scenes::kActivityLog);
  ASSERT_NE(activity, nullptr);
  ASSERT_TRUE(bringToFront(activity));
  // The keys are queued rather than sent now, because quitting ends a running loop and exec() has
  // not started yet. With `activity` as context the timer is dropped if the window is destroyed
  // first.
  QTimer::singleShot(0, activity, [activity] { QTest::keySequence(activity, QKeySequence(QStringLiteral("Ctrl+Q"))); });
  // Not quitting within the time ends the loop with another code.
  QTimer::singleShot(60s, [] { QCoreApplication::exit(7); });
  // A normal quit leaves exec() with 0, so the 7 of the timer above tells a timeout from a quit.
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST(ApplicationWindows, WindowTitlesFollowTheSelectionInMainAndTranscriptWindows) {
  Application a;
  const QUuid mic = a.addChannel(QStringLiteral("Mic 1/2"));
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  // Starts from no selection whatever the launch selected; the title then falls back to the
  // application's name.
  main->viewModel().setSelection(std::nullopt);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Quorvel"));
  main->viewModel().setSelection(mic);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Mic 1/2"));
  // An item without a name does not leave the previous name in the title bar.
  const QUuid unnamed = a.addChannel(QString());
  main->viewModel().setSelection(unnamed);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Untitled"));
  main->viewModel().setSelection(mic);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Mic 1/2"));

  // This window is opened for one channel by its id, so its title has to follow that channel's
  // name and not just a change of selection.
  QWidget* secondary = a.windows().openWindow(Scenes::kTranscriptView, mic);
  ASSERT_NE(secondary, nullptr);
  EXPECT_EQ(secondary->windowTitle(), QStringLiteral("Mic 1/2"));
  a.data().modifyConfiguration([mic](SessionConfiguration& configuration) {
    for (qsizetype i = 0; i < configuration.channels().size(); ++i) {
      auto item = configuration.channels()[i];
      if (item.id() != mic) continue;
      item.channel()->name = QStringLiteral("Stage");
      // The renamed item goes back to the index it came from, so the channel keeps its id and its
      // place, and the open window can still find it.
      configuration.replaceItem(i, std::move(item));
    }
  });
  EXPECT_EQ(secondary->windowTitle(), QStringLiteral("Stage"));
}

TEST(ApplicationWindows, SelectedChannelCommandsReachTheSelectionWithSettingsInFront) {
  Application a;
  const QUuid one = a.addChannel(QStringLiteral("One"));
  const QUuid two = a.addChannel(QStringLiteral("Two"));
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  main->viewModel().setSelection(one);
  // The window's selection must have reached the data controller, where it can be found once
  // another window is in front.
  ASSERT_EQ(a.data().selectedItemID(), std::optional<QUuid>(one));
  const auto now = QDateTime::currentDateTimeUtc();
  a.data().transcript().addOrUpdateEntry(now, QStringLiteral("one says"), false, one, TranscriptEntrySource::audio);
  a.data().transcript().addOrUpdateEntry(now, QStringLiteral("two says"), false, two, TranscriptEntrySource::audio);

  a.commands().action(QStringLiteral("Settings…"))->trigger();
  ASSERT_TRUE(bringToFront(a.windows().singleWindow(Scenes::kSettings)));
  // Until the main window has given up being frontmost, the commands below would only prove the
  // easy case of acting on the window in front.
  ASSERT_TRUE(waitUntil([&] { return !main->viewModel().isFrontmost(); }, 30s));

  auto& commands = a.control.transcriptCommands();
  emit commands.sendTextToChannelAction(
      QVariant::fromValue(SendTextToChannelCommand{ChannelTarget::selected(), QStringLiteral("from a cue")}));
  // Comparing whole lists also checks the order and that the text was added once: the earlier
  // entry first, then the cue.
  EXPECT_EQ(a.transcriptOf(one), (QStringList{QStringLiteral("one says"), QStringLiteral("from a cue")}))
      << "sent text is never lost because another window is in front";
  emit commands.clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{ChannelTarget::selected()}));
  EXPECT_TRUE(a.transcriptOf(one).isEmpty());
  // Clearing the selected channel must leave the other one's entries alone; they are also what the
  // last step needs to clear.
  EXPECT_EQ(a.transcriptOf(two), QStringList{QStringLiteral("two says")});

  // With a transcript window in front, clear acts on what that window shows.
  QWidget* secondary = a.windows().openWindow(Scenes::kTranscriptView, two);
  ASSERT_TRUE(bringToFront(secondary));
  const auto front = focusedWindowOf(secondary);
  ASSERT_TRUE(front && front->viewModel);
  ASSERT_TRUE(waitUntil([&] { return front->viewModel->isFrontmost(); }, 30s));
  // The same command with the same target as before. Nothing here has moved the main window's
  // selection off `one`, so `two` becoming empty shows that the window in front decides.
  emit commands.clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{ChannelTarget::selected()}));
  EXPECT_TRUE(waitUntil([&] { return a.transcriptOf(two).isEmpty(); }, 30s));
}

// Reads the current configuration anew at each call, so it can be used inside a polling condition.
// Groups stand in the same list as channels, which is how "Crew" is found.
QStringList itemNames(const DataController& data) {
  QStringList names;
  for (const auto& item : data.configuration().channels()) names.append(item.name());
  return names;
}

// Typing a name and pressing Return confirms; Escape cancels. Each sheet is opened the way a
// person opens it: from the menu of the main window.
TEST(ApplicationWindows, ReturnConfirmsTheNewChannelAndNewGroupSheetsAndEscapeCancels) {
  Application a;
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  auto* split = main->findChild<MainSplitView*>();
  ASSERT_NE(split, nullptr);

  a.commands().action(QStringLiteral("New Channel…"))->trigger();
  // Null when no sheet is presented and also when another kind of sheet is, so a leftover sheet
  // from an earlier step fails here.
  auto* channel = qobject_cast<NewChannelSheetView*>(split->presentedSheet());
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(channel));
  QTest::keyClicks(channel->nameField(), QStringLiteral("Escaped"));
  QTest::keyClick(channel->nameField(), Qt::Key_Escape);
  // The sheet has to be gone before the name is looked for; while it is open, a missing channel
  // would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return split->presentedSheet() == nullptr; }, 30s));
  EXPECT_FALSE(itemNames(a.data()).contains(QStringLiteral("Escaped")));

  ASSERT_TRUE(bringToFront(main));
  a.commands().action(QStringLiteral("New Channel…"))->trigger();
  // Fetched again because the pointer from the first round belongs to a sheet that was dismissed.
  channel = qobject_cast<NewChannelSheetView*>(split->presentedSheet());
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(channel));
  // Tabbing over the buttons must not make Cancel the answer to Return.
  channel->cancelButton()->setFocus();
  channel->nameField()->setFocus();
  QTest::keyClicks(channel->nameField(), QStringLiteral("Desk"));
  QTest::keyClick(channel->nameField(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return itemNames(a.data()).contains(QStringLiteral("Desk")); }, 30s));

  // The channel may be in the data before its sheet has left. The group sheet is asked for only
  // afterwards, so that presentedSheet() cannot still give the old one.
  ASSERT_TRUE(waitUntil([&] { return split->presentedSheet() == nullptr; }, 30s));
  ASSERT_TRUE(bringToFront(main));
  a.commands().action(QStringLiteral("New Group…"))->trigger();
  auto* group = qobject_cast<NewGroupSheetView*>(split->presentedSheet());
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(group));
  QTest::keyClicks(group->nameField(), QStringLiteral("Crew"));
  QTest::keyClick(group->nameField(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return itemNames(a.data()).contains(QStringLiteral("Crew")); }, 30s));
}

TEST(ApplicationWindows, ReturnConfirmsTheConfigurationNameAndTheAddKeywordSheet) {
  Application a;
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  a.commands().action(QStringLiteral("New Empty Configuration"))->trigger();
  auto* dialog = qobject_cast<QInputDialog*>(main->newConfigurationDialog());
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* field = dialog->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, QStringLiteral("Evening Show"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(waitUntil(
      [&] {
        // Looks through the stored configurations rather than the current one, so the check holds
        // whether or not the new one becomes current.
        for (const auto& configuration : a.data().configurations()) {
          if (configuration.name() == QStringLiteral("Evening Show")) return true;
        }
        return false;
      },
      2s));

  // mainWindow() looks the window up by the id of the current configuration, which the step above
  // may have changed, so `main` is not used any further.
  ASSERT_NE(a.mainWindow(), nullptr);
  // The sheet gets its keyword here and nothing is typed into it, so Return alone has to be enough
  // to store "mayday".
  QDialog* sheet = makeAddKeywordSheet(a.data(), QStringLiteral("mayday"), std::nullopt, a.mainWindow());
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  auto* keyword = qobject_cast<AddKeywordSheet*>(sheet);
  ASSERT_NE(keyword, nullptr);
  // Moves the focus over Cancel and back, as in the channel sheet: Return in the text field must
  // still confirm.
  keyword->cancelButton()->setFocus();
  keyword->fields()->textField()->setFocus();
  QTest::keyClick(keyword->fields()->textField(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const auto& k : a.data().configuration().keywords()) {
          if (k.text == QStringLiteral("mayday")) return true;
        }
        return false;
      },
      2s));
}

// The validation message sits right under the field it explains, and the section is no taller
// than its rows.
TEST(ApplicationWindows, TheKeywordsPageKeepsItsMessageUnderItsField) {
  Application a;
  // The page is chosen in the shared settings model before the window exists, so the window has to
  // open on it.
  a.settingsModel.navigate(SettingsTab::keywords);
  a.commands().action(QStringLiteral("Settings…"))->trigger();
  QWidget* settings = a.windows().singleWindow(Scenes::kSettings);
  ASSERT_NE(settings, nullptr);
  settings->resize(800, 600);
  auto* field = settings->findChild<QLineEdit*>(QStringLiteral("newKeywordField"));
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, QStringLiteral("mayday"));
  QTest::keyClick(field, Qt::Key_Return);
  // No Return follows the second word: the message is expected while the repeated keyword merely
  // stands in the field.
  QTest::keyClicks(field, QStringLiteral("mayday"));
  auto* message = settings->findChild<QLabel*>(QStringLiteral("keywordError"));
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(waitUntil([&] { return message->isVisible(); }, 30s));
  // Showing the message changes the layout. A few more turns of the loop let it settle before
  // positions are measured.
  spinEventLoop(50ms);
  // The field and the message may have different parents, so both are mapped into the settings
  // window's coordinates before they are compared.
  const QRect fieldRect(field->mapTo(settings, QPoint()), field->size());
  const QRect messageRect(message->mapTo(settings, QPoint()), message->size());
  // Measures to where the text starts, not to the label's edge. A label 40 px high with a 16 px
  // font starts its text (40 - 16) / 2 = 12 px down when centred, and 0 px down when aligned to
  // the top.
  const int textTop = messageRect.top() + (message->alignment() & Qt::AlignTop ? 0 : (messageRect.height() - message->fontMetrics().height()) / 2);
  // QRect::bottom() is top + height - 1: a field at 100 that is 30 high gives 129, so text
  // starting at 145 is 16 away and just passes.
  EXPECT_LE(textTop - fieldRect.bottom(), 16) << "the message is " << textTop - fieldRect.bottom() << " px below its field";
  auto* section = settings->findChild<QWidget*>(QStringLiteral("keyword-list"));
  ASSERT_NE(section, nullptr);
  // Mapping the point at y = height gives the first row of pixels below the section, one more than
  // QRect::bottom() would give.
  const int sectionBottom = section->mapTo(settings, QPoint(0, section->height())).y();
  EXPECT_LE(sectionBottom - messageRect.bottom(), 24) << "no empty box under the message";
}

// Ctrl+= enlarges the text as Ctrl++ does (many keyboards need Shift for +).
TEST(ApplicationWindows, CtrlEqualsEnlargesTheTranscriptText) {
  Application a;
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  // Sizes are compared with the starting value, so the test does not depend on the default. From
  // 20, the two key presses must give 22 and then 24.
  const double before = main->viewModel().fontSize();
  QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_Equal));
  EXPECT_EQ(main->viewModel().fontSize(), before + 2);
  QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_Plus));
  EXPECT_EQ(main->viewModel().fontSize(), before + 4);
}

// A controller's burst: the window is hidden, then shown and its text enlarged with no turn of
// the event loop between the two, as commands that arrive together are handled. Every increase
// reaches the window just shown, from the first round on.
TEST(ApplicationWindows, AnIncreaseRightAfterTheWindowIsShownReachesIt) {
  Application a;
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(bringToFront(main));
  // Being active for Qt is not enough: the view model must also have noticed that it is frontmost
  // before the first round hides it.
  ASSERT_TRUE(waitUntil([&] { return main->viewModel().isFrontmost(); }, 30s));
  auto* notifications = a.control.notifications();
  const double before = main->viewModel().fontSize();
  for (int round = 1; round <= 3; ++round) {
    emit notifications->hideWindowAction();
    // Waits for both, so that the next step starts from a window that is hidden and knows it is
    // not frontmost. A frontmost state left from before would hide the case under test.
    ASSERT_TRUE(waitUntil([&] { return !main->isVisible() && !main->viewModel().isFrontmost(); }, 30s));
    emit notifications->showWindowAction();
    // There must be no wait between these two signals; a turn of the event loop here would let the
    // window become frontmost first.
    emit notifications->increaseFontSizeAction();
    // Increases add up over the rounds: from 20 the sizes are 22, 24 and 26, so one lost increase
    // also shows in the rounds after it.
    EXPECT_EQ(main->viewModel().fontSize(), before + 2 * round) << "round " << round;
  }
}


// Sharing bound to an interface that has no address: the Sharing page says why nothing is
// shared and no server listens; choosing every interface starts it and the message goes.
TEST(ApplicationWindows, TheSharingPageSaysWhenTheChosenInterfaceHasNoAddress) {
  Application a;
  const auto port = freePort();
  auto settings = a.data().networkSettings();
  settings.interface = QStringLiteral("qvgone0");  // stored earlier, not on this machine now
  settings.port = port;
  a.data().setNetworkSettings(settings);

  a.settingsModel.setCurrentPage(SettingsPage::forTab(SettingsTab::sharing));
  a.commands().action(QStringLiteral("Settings…"))->trigger();
  auto* window = qobject_cast<SettingsWindow*>(a.windows().singleWindow(Scenes::kSettings));
  ASSERT_NE(window, nullptr);
  auto* page = window->findChild<SharingSettingsPage*>();
  ASSERT_NE(page, nullptr);
  // isHidden() asks whether the label itself was hidden, whereas isVisible() would also be false
  // if only a parent were not shown.
  EXPECT_TRUE(page->serverError()->isHidden()) << "sharing is off: nothing to say";

  page->enableSwitch()->click();
  ASSERT_TRUE(waitUntil([&] { return page->serverError()->isVisible(); }, 30s));
  EXPECT_EQ(page->serverError()->text(),
            QStringLiteral("Sharing is stopped: the network interface \u201Cqvgone0\u201D has no address. Choose another "
                           "interface or All Interfaces."));
  // The menu keeps showing the stored interface although this machine lacks it, so the person sees
  // which choice the message is about.
  EXPECT_EQ(page->interfaceMenu()->currentText(), QStringLiteral("qvgone0"));
  // That nothing happens can only be checked after giving it time: three update delays leave room
  // for a postponed start to show itself.
  spinEventLoop(ChannelBroadcastService::kUpdateDelay * 3);
  EXPECT_FALSE(a.sharing->broadcastService()->boundPort().has_value()) << "nothing listens on every interface instead";

  // QComboBox emits activated() only for a choice made by a person; setting the index in code
  // would not, so the signal is emitted by hand.
  emit page->interfaceMenu()->activated(0);  // All Interfaces
  EXPECT_TRUE(waitUntil([&] { return page->serverError()->isHidden(); }, 30s));
  // An empty optional never equals a port, so this waits for a server that is running and for the
  // port stored at the start.
  EXPECT_TRUE(waitUntil([&] { return a.sharing->broadcastService()->boundPort() == port; }, 30s));
}




// The other machine comes back on a new port: the person edits the port in the channel's
// inspector and the channel reconnects there and shows what is said.
TEST(ApplicationWindows, EditingTheManualPortInTheInspectorReconnectsToTheMovedMachine) {
  Application a;
  const QUuid stageID = QUuid::createUuid();
  const auto firstPort = freePort();
  auto other = std::make_unique<OtherMachine>(stageID, firstPort);
  ASSERT_TRUE(other->listening(firstPort));

  auto settings = a.data().networkSettings();
  settings.enabled = true;
  // Both ends run on this computer, so this side's own sharing takes a port other than the one the
  // other machine listens on.
  settings.port = freePort();
  a.data().setNetworkSettings(settings);
  CommunicationChannel remote(QUuid::createUuid());
  remote.name = QStringLiteral("From the other machine");
  NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), firstPort});
  // Names the channel wanted on the other machine. The id stays the same after the restart below,
  // so only the port has to be edited.
  source.channelID = UuidRawValue::toText(stageID);
  remote.source = source;
  a.data().modifyConfiguration([&](SessionConfiguration& configuration) { configuration.add(remote); });

  // Matches the full text of an entry; a phrase that arrived in part does not count.
  auto heard = [&](const QString& text) { return a.transcriptOf(remote.id).contains(text); };
  // A phrase said before the connection stands may reach nobody, so it is said again at each poll
  // until it shows up. Looking comes before speaking, so nothing more is said once it was heard.
  auto sayUntilHeard = [&](OtherMachine& machine, const QString& text) {
    return waitUntil([&] {
      if (heard(text)) return true;
      machine.say(text);
      return false;
    }, 30s);
  };
  ASSERT_TRUE(sayUntilHeard(*other, QStringLiteral("go forward ten meters")));

  // The machine restarts on another port.
  other.reset();
  // The first machine is destroyed by now, so nothing answers on the old port and a later phrase
  // can only come over the new one.
  const auto secondPort = freePort();
  other = std::make_unique<OtherMachine>(stageID, secondPort);
  ASSERT_TRUE(other->listening(secondPort));

  // Selecting the channel through the data controller is what should bring its options into the
  // main window's inspector.
  a.data().setSelectedItemID(remote.id);
  MainWindow* window = a.mainWindow();
  ASSERT_NE(window, nullptr);
  NetworkChannelSourceOptionsView* options = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // Searched again at each poll, because the inspector may build or replace this view after the
    // selection changes.
    options = window->findChild<NetworkChannelSourceOptionsView*>();
    return options && options->isVisible();
  }, 30s)) << "the inspector shows the channel's network source";
  ASSERT_TRUE(options->portField()->isVisible());
  EXPECT_EQ(options->portField()->text(), QString::number(firstPort));
  options->portField()->setFocus();
  // Typing has to replace the old port. Without the selection, 6000 typed after 5000 would leave
  // 50006000 in the field.
  options->portField()->selectAll();
  QTest::keyClicks(options->portField(), QString::number(secondPort));
  QTest::keyClick(options->portField(), Qt::Key_Return);

  // Read again from the configuration, because `remote` is the test's own value and still holds
  // the first port.
  const auto stored = a.data().configuration().channel(remote.id);
  ASSERT_TRUE(stored.has_value());
  const auto* edited = std::get_if<NetworkChannelSource>(&stored->source);
  ASSERT_NE(edited, nullptr);
  // Compares the whole connection: the edit must change the port and leave the address and the
  // manual kind as they were.
  EXPECT_EQ(edited->connection,
            std::optional<NetworkChannelSource::Connection>(
                NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), secondPort}));
  // Uses a new phrase because the first one is already in the transcript and would count as heard
  // without any reconnection.
  EXPECT_TRUE(sayUntilHeard(*other, QStringLiteral("turn left now")));
}

}  // namespace
}  // namespace quorvel::test
