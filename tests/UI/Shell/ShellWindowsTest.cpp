/*
 * Checks which windows ShellWindows opens, reuses and closes as configurations, router requests
 * and devices change. Tests that need settings, matrix or transcript windows use WindowsFixture,
 * which registers plain labels for them; the others need just the main window. A request set on
 * the router is carried out within the call and then reset, whereas device changes go through a
 * settling delay, so those tests wait on the event loop. Windows are mostly identified by object
 * name, with a scene's identifier as the prefix.
 */
#include "ShellTestSupport.h"
#include "UI/Helpers/WindowScreenFit.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/WindowManager.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Matching by prefix serves two uses: a scene's identifier counts all its windows, and a full
// window identifier counts the one for that item. Hidden windows are left out, so a closed window
// whose deletion is still queued does not count.
int visibleWindowsNamed(const QString& prefix) {
  int count = 0;
  for (auto* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->objectName().startsWith(prefix)) ++count;
  }
  return count;
}

// Counts how often the settings window is built and records the tabs navigated to, so a test can
// tell a reused window from a new one.
struct WindowsFixture : ShellFixture {
  int settingsMade = 0;
  QStringList navigated;

  WindowsFixture() {
    for (const auto& id : {Scenes::kSettings, Scenes::kMatrix}) {
      // An empty QSize gives the settings window no default size; the matrix gets 900 by 600,
      // which the size test below relies on.
      windows->registerWindow(id, {id == Scenes::kSettings ? QStringLiteral("Settings") : QStringLiteral("Routing Matrix"),
                                   id == Scenes::kMatrix ? QSize(900, 600) : QSize(),
                                   [this, id] {
                                     if (id == Scenes::kSettings) ++settingsMade;
                                     return new QLabel(id);
                                   }});
    }
    windows->setTranscriptWindowFactory([](const std::optional<QUuid>&) { return new QLabel(QStringLiteral("t")); });
    windows->setSettingsNavigator([this](const QString& tab) { navigated.append(tab); });
  }
  ~WindowsFixture() {
    // Closes windows that have an object name and leaves unnamed widgets alone, which belong to
    // the test or to Qt. The short spin then lets work queued by closing run while the fixture's
    // members still exist.
    for (auto* window : QApplication::topLevelWidgets()) {
      if (!window->objectName().isEmpty()) window->close();
    }
    spinEventLoop(std::chrono::milliseconds(10));
  }
};

TEST(ShellWindows, TheSweepClosesMainAndTranscriptWindowsOnly) {
  WindowsFixture f;
  f.windows->openMainWindow();
  f.windows->openMainWindow(QUuid::createUuid());
  f.windows->openWindow(Scenes::kTranscriptView, QUuid::createUuid());
  f.windows->openWindow(Scenes::kSettings);
  f.windows->openWindow(Scenes::kMatrix);
  // Has no object name, so it matches no scene prefix and must survive the sweep. It lives on the
  // stack, so nothing else may delete it.
  QWidget unnamed;
  unnamed.show();

  // Takes no ShellWindows: the sweep is a static call and has to find the windows by itself.
  WindowManager::closeAllWindows();
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMain), 0);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kTranscriptView), 0);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kSettings), 1);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMatrix), 1);
  EXPECT_TRUE(unnamed.isVisible());

  // Nothing to close: nothing happens.
  WindowManager::closeAllWindows();
  EXPECT_EQ(visibleWindowsNamed(Scenes::kSettings), 1);
}

TEST(ShellWindows, AnotherActiveConfigurationLeavesOneMainWindowForIt) {
  WindowsFixture f;
  f.windows->openMainWindow();
  f.windows->openMainWindow(QUuid::createUuid());
  f.windows->openWindow(Scenes::kTranscriptView, QUuid::createUuid());
  f.windows->openWindow(Scenes::kMatrix);

  SessionConfiguration next;
  next.setName(QStringLiteral("Evening"));
  // Makes another configuration active, which must close both earlier main windows and the
  // transcript window but keep the matrix, which is not tied to one configuration.
  f.data->setConfiguration(next);
  spinEventLoop(std::chrono::milliseconds(20));

  EXPECT_EQ(visibleWindowsNamed(Scenes::kMain), 1);
  // Together with the total of one above, this shows that the remaining main window is the new
  // configuration's and not a leftover.
  EXPECT_EQ(visibleWindowsNamed(Scenes::mainWindowIdentifier(next.id())), 1);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kTranscriptView), 0);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMatrix), 1);

  // An edit of the same configuration keeps the window.
  auto* window = f.windows->mainWindow(next.id());
  // setItems keeps the configuration's id, so this must count as an edit. The same pointer
  // afterwards shows that the window was not rebuilt.
  f.setItems({channelNamed(QStringLiteral("Desk"))});
  spinEventLoop(std::chrono::milliseconds(20));
  EXPECT_EQ(f.windows->mainWindow(next.id()), window);
}

TEST(ShellWindows, AClosedMainWindowIsGoneBeforeItsDeletionRuns) {
  WindowsFixture f;
  const QUuid id = f.data->configuration().id();
  // A QPointer turns null on deletion, so it can tell a window that is closed but still in memory
  // from one that is gone.
  QPointer<MainWindow> first = f.windows->openMainWindow();
  ASSERT_TRUE(first->close());
  // Its deletion is still queued: it is no longer listed, and opening again makes a new window.
  EXPECT_TRUE(first);
  EXPECT_TRUE(f.windows->mainWindows().isEmpty());
  EXPECT_EQ(f.windows->mainWindow(id), nullptr);
  auto* second = f.windows->openMainWindow(id);
  // The first window is still allocated, so its address cannot have been reused and different
  // pointers do mean different windows.
  EXPECT_NE(second, first.data());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(f.windows->mainWindows(), QList<MainWindow*>{second});

  // Another active configuration: only its window is listed, in the same pass of events.
  SessionConfiguration next;
  // No event loop runs between this call and the checks, so the closed window and the replaced one
  // must leave the list at once, without waiting for their deletion.
  f.data->setConfiguration(next);
  ASSERT_EQ(f.windows->mainWindows().size(), 1);
  EXPECT_EQ(f.windows->mainWindows().first(), f.windows->mainWindow(next.id()));
  EXPECT_TRUE(f.windows->mainWindows().first()->isVisible());
}

TEST(ShellWindows, AWindowRequestBringsTheOpenWindowForwardAndResets) {
  WindowsFixture f;
  auto* window = f.windows->openMainWindow();
  // The window for this id is already open, so the request must bring it forward and not add a
  // second one.
  f.router.setRequestedWindowID(f.data->configuration().id());
  // The reset happens inside the setter's call. Without it, asking for the same id again would not
  // be a change of value.
  EXPECT_EQ(f.router.requestedWindowID(), std::nullopt);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMain), 1);
  EXPECT_EQ(f.windows->mainWindow(f.data->configuration().id()), window);

  // Setting none does nothing.
  f.router.setRequestedWindowID(std::nullopt);
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMain), 1);
}

TEST(ShellWindows, ASettingsTabRequestNavigatesOpensAndResets) {
  WindowsFixture f;
  f.router.setRequestedSettingsTab(QStringLiteral("general"));
  EXPECT_EQ(f.router.requestedSettingsTab(), std::nullopt);
  // The tab is passed to the navigator, while the window itself is opened by its scene identifier,
  // so both effects are checked.
  EXPECT_EQ(f.navigated, QStringList{QStringLiteral("general")});
  EXPECT_EQ(visibleWindowsNamed(Scenes::kSettings), 1);
  EXPECT_EQ(f.windows->singleWindow(Scenes::kSettings)->windowTitle(), QStringLiteral("Settings"));

  // The same request again is carried out again, on the same window.
  f.router.setRequestedSettingsTab(QStringLiteral("general"));
  EXPECT_EQ(f.navigated.size(), 2);
  // Two requests but one build: the second found the window that was already there.
  EXPECT_EQ(f.settingsMade, 1);
}

TEST(ShellWindows, TheRoutingMatrixButtonLeavesOneMatrixWindow) {
  WindowsFixture f;
  WindowScreenFit::install();  // as the application does
  auto* window = f.windows->openMainWindow();
  EXPECT_EQ(window->routingMatrixAction()->text(), QStringLiteral("Routing Matrix"));
  EXPECT_EQ(window->routingMatrixAction()->toolTip(), QStringLiteral("Open the routing matrix"));
  // Triggered twice on purpose, since the second press must find the matrix that the first one
  // opened.
  window->routingMatrixAction()->trigger();
  window->routingMatrixAction()->trigger();
  EXPECT_EQ(visibleWindowsNamed(Scenes::kMatrix), 1);
  // Its default size, as far as the screen has room for it (the test screen is narrower).
  QWidget* matrix = f.windows->singleWindow(Scenes::kMatrix);
  const QRect available = matrix->screen()->availableGeometry();
  // What the window frame adds around the contents. It is taken off the available area so that the
  // whole window fits, not just its contents.
  const QSize frame = matrix->frameGeometry().size() - matrix->size();
  // For example, with 800 by 800 available and a frame adding 0 by 20, the bound is 800 by 780, so
  // 900 by 600 becomes 800 by 600. The minimum size is applied last and wins over the bound.
  EXPECT_EQ(matrix->size(), QSize(900, 600).boundedTo(available.size() - frame).expandedTo(matrix->minimumSize()));
  EXPECT_TRUE(available.contains(matrix->frameGeometry()));
}

TEST(ShellWindows, ACreatedChannelIsAppendedSelectedAndInspected) {
  ShellFixture f;
  const auto existing = channelNamed(QStringLiteral("Desk"));
  f.setItems({existing});
  auto* window = f.windows->openMainWindow();
  // Hidden beforehand, so that finding it shown afterwards can only be the work of addItem.
  window->viewModel().setShowInspector(false);

  const auto created = channelNamed(QStringLiteral("Stage"));
  window->splitView()->addItem(created);
  ASSERT_EQ(f.data->configuration().channels().size(), 2);
  EXPECT_EQ(f.data->configuration().channels().last().id(), created.id);
  EXPECT_EQ(window->viewModel().selection(), created.id);
  EXPECT_TRUE(window->viewModel().showInspector());
  EXPECT_TRUE(window->splitView()->inspector()->isVisible());

  // A group keeps only members that name channels of the configuration.
  const auto group = groupOf(QStringLiteral("All"), {existing.id, QUuid::createUuid()});
  // One member names the existing channel and the other is a random id that matches none, so one
  // of the two must be dropped.
  window->splitView()->addItem(group);
  EXPECT_EQ(f.data->configuration().channels().last().group()->channels, QList<QUuid>{existing.id});
}

TEST(ShellWindows, TheInspectorKeepsItsWidthLimits) {
  ShellFixture f;
  auto* window = f.windows->openMainWindow();
  auto* inspector = window->splitView()->inspector();
  EXPECT_EQ(inspector->minimumWidth(), 250);
  EXPECT_EQ(inspector->maximumWidth(), 450);
  // The inspector starts out shown, so a single trigger hides it, and the model and the widget
  // must agree.
  window->inspectorAction()->trigger();
  EXPECT_FALSE(window->viewModel().showInspector());
  EXPECT_FALSE(inspector->isVisible());
}

TEST(ShellWindows, TheUnavailableDevicesAlertOpensOnlyWhenTheListFills) {
  ShellFixture f;
  AudioDeviceDescriptor mic;
  mic.identifier = QStringLiteral("usb-mic");
  mic.name = QStringLiteral("USB Mic");
  auto channel = channelNamed(QStringLiteral("Desk"));
  channel.source = LocalAudioSource{mic, std::nullopt, false, {}};
  // The device is present before a channel uses it, so the list of unavailable devices is still
  // empty when the window opens.
  f.harness.deviceWatch->change({mic});
  f.setItems({channel});
  // 60 ms outlasts the harness's 20 ms device settling and 50 ms save delay, so no earlier change
  // is pending when the spy starts.
  spinEventLoop(std::chrono::milliseconds(60));

  auto* window = f.windows->openMainWindow();
  QSignalSpy spy(window, &MainWindow::showUnavailableDevicesAlertChanged);
  // An empty device list takes the microphone away from the channel that uses it, which fills the
  // list of unavailable devices.
  f.harness.deviceWatch->change({});
  ASSERT_TRUE(waitUntil([&] { return window->showUnavailableDevicesAlert(); }));
  f.harness.deviceWatch->change({mic});
  ASSERT_TRUE(waitUntil([&] { return !window->showUnavailableDevicesAlert(); }));
  // One change to open and one to close; a repeated signal without a change of value would raise
  // the count.
  EXPECT_EQ(spy.count(), 2);
}

TEST(ShellWindows, MissingPermissionsPresentTheSheet) {
  struct Case {
    int input;
    int speech;
    bool sheet;
  };
  // Microphone: 3 authorised, 0 not determined; speech: 3 authorised, 1 denied.
  const std::vector<Case> cases = {{3, 3, false}, {3, 1, true}, {0, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << "/" << c.speech);
    ShellHarness harness;
    // The permissions fake exists only after this call, and its values have to be set before the
    // controller is built from the services.
    auto services = harness.services();
    harness.permissions->input = c.input;
    harness.permissions->speech = c.speech;
    DataController data(std::move(services));
    ActionCenter actions;
    PreferenceStore preferences(harness.settings);
    WindowRouter router;
    int presented = 0;
    ShellComponents components;
    components.permissionsSheet = [&presented](const MainWindowContext&) {
      ++presented;
      return new QDialog;
    };
    ShellWindows windows(data, router, actions, preferences, components);
    auto* window = windows.openMainWindow();
    // Gives a presentation that is put off to the event loop time to happen, so that the zero in
    // the first case means something too.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(window->showPermissionsAlert(), c.sheet);
    EXPECT_EQ(presented, c.sheet ? 1 : 0);
    // There is no shell fixture here to do it, so the window is deleted by hand before the objects
    // it was built on go out of scope.
    delete window;
  }
}

}  // namespace
}  // namespace quorvel::test
