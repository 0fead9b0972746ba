/*
 * Exercises the menu commands: which actions exist, when they are enabled or checked, and what
 * triggering them changes. In MenuFixture a test sets the focused window, the commands ask for it
 * through a callback, refresh() updates the actions, and triggers end up in the view model, the
 * data controller, the preferences or the fixture's own records. Enabled state turns mainly on
 * whether there is a key window, of which kind, and whether a sheet is running. The last test
 * follows the same path with a real main window and real activation.
 */
#include "ShellTestSupport.h"
#include "Diagnostics/BundleInfo.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Menus over a data controller, with the key window's model chosen by the test.
struct MenuFixture {
  // Members are built from top to bottom and destroyed in reverse. The harness comes first because
  // data and preferences are made from it, and commands come last because they hold pointers and
  // callbacks into the members above.
  ShellHarness harness;
  std::unique_ptr<DataController> data = std::make_unique<DataController>(harness.services());
  PreferenceStore preferences{harness.settings};
  MainWindowViewModel model{std::nullopt, [](const QString&, const QVariantMap&) {}};
  // Empty stands for no key window. The commands read it through the callback below, so a change
  // needs a refresh to show in the actions.
  std::optional<FocusedWindow> focused;
  QStringList opened;
  int configurationPages = 0;
  QList<QUrl> urls;
  MainSceneCommands commands{
      MainSceneCommands::Dependencies{
          data.get(), &preferences,
          [this](const QString& identifier, const std::optional<QUuid>& value) {
            // Records the identifier alone, or identifier:id when a value is passed, so one string
            // list shows both which scene was opened and for what.
            opened.append(value ? identifier + QLatin1Char(':') + value->toString(QUuid::WithoutBraces) : identifier);
          },
          [this] { ++configurationPages; }, [this](const QUrl& url) { urls.append(url); }},
      [this] { return focused; }};

  void focusMain() { focus(FocusedWindow::Kind::main); }
  void focus(FocusedWindow::Kind kind) {
    focused = FocusedWindow{&model, kind};
    commands.refresh();
  }
  bool enabled(const QString& title) {
    // Brings the action up to date with changes made to the model or the focus since the last
    // refresh.
    commands.refresh();
    QAction* action = commands.action(title);
    EXPECT_NE(action, nullptr) << title.toStdString();
    // A missing action has already failed the check above; it then counts as disabled instead of
    // being dereferenced.
    return action && action->isEnabled();
  }
  // The title has to exist: unlike enabled(), this neither refreshes nor checks for null.
  void trigger(const QString& title) { commands.action(title)->trigger(); }
};

// Commands that need a key window and no running sheet. A secondary window splits them: New
// Channel, New Group and Contact Support are refused, while Rich Text stays available.
const QStringList kBlockedItems = {QStringLiteral("New Channel…"), QStringLiteral("New Group…"),
                                   QStringLiteral("JSON…"),        QStringLiteral("Plain Text…"),
                                   QStringLiteral("Rich Text…"),   QStringLiteral("Contact Support…"),
                                   QStringLiteral("Export Logs…")};

TEST(MenuCommands, MenusAndShortcutsAreThere) {
  MenuFixture f;
  QStringList titles;
  for (auto* menu : f.commands.menus()) titles.append(menu->title());
  // The ampersand marks the mnemonic letter in Qt titles, and title() returns it as part of the
  // text. The comparison also fixes the order of the menus.
  EXPECT_EQ(titles, (QStringList{"&Quorvel", "&File", "&View", "&Window", "&Help"}));
  EXPECT_EQ(f.commands.action(QStringLiteral("New Channel…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(f.commands.action(QStringLiteral("New Group…"))->shortcut(), QKeySequence(QStringLiteral("Shift+Ctrl+N")));
  EXPECT_EQ(f.commands.action(QStringLiteral("Settings…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
  EXPECT_EQ(f.commands.action(QStringLiteral("Quorvel"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
  EXPECT_EQ(f.commands.action(QStringLiteral("Routing Matrix"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+M")));
  ASSERT_NE(f.commands.action(QStringLiteral("About")), nullptr);
  // action() finds this entry by About although its visible text has a mnemonic and the app's
  // name, so the lookup title and the shown text are separate things.
  EXPECT_EQ(f.commands.action(QStringLiteral("About"))->text(), QStringLiteral("&About ") + BundleInfo::main().appName());
}

TEST(MenuCommands, WithoutAWindowItsCommandsAreDisabledAndTheOthersWork) {
  MenuFixture f;
  for (const auto& title : kBlockedItems) EXPECT_FALSE(f.enabled(title)) << title.toStdString();
  for (const auto& title : {"Increase", "Decrease", "Reset", "Float on Top", "Translucent"}) {
    EXPECT_FALSE(f.enabled(QString::fromUtf8(title))) << title;
  }
  for (const auto& title : {"New Empty Configuration", "Import Configuration…", "Export Configuration…",
                            "Manage Configurations…", "Settings…", "About", "Quorvel", "Routing Matrix",
                            "Quorvel Help", "Show Timestamps"}) {
    EXPECT_TRUE(f.enabled(QString::fromUtf8(title))) << title;
  }
  EXPECT_FALSE(f.commands.action(QStringLiteral("Float on Top"))->isChecked());

  // The window-free commands still work; the configuration ones do nothing.
  f.trigger(QStringLiteral("New Empty Configuration"));
  f.trigger(QStringLiteral("Export Configuration…"));
  // The model exists but is not focused, so the two enabled commands cannot reach it and both
  // flags stay false.
  EXPECT_FALSE(f.model.showNewConfigurationAlert());
  EXPECT_FALSE(f.model.showExport());
  f.trigger(QStringLiteral("Manage Configurations…"));
  f.trigger(QStringLiteral("Routing Matrix"));
  f.trigger(QStringLiteral("About"));
  f.trigger(QStringLiteral("Quorvel"));
  // Manage Configurations opens the settings scene and also runs the configuration page callback,
  // so it leaves a mark in both records.
  EXPECT_EQ(f.configurationPages, 1);
  // Listed in trigger order. The main scene is opened with the active configuration's id, while
  // the other three carry no value.
  EXPECT_EQ(f.opened, (QStringList{Scenes::kSettings, Scenes::kMatrix, Scenes::kAbout,
                                   Scenes::kMain + QLatin1Char(':') +
                                       f.data->configuration().id().toString(QUuid::WithoutBraces)}));
  f.trigger(QStringLiteral("Quorvel Help"));
  ASSERT_EQ(f.urls.size(), 1);
  EXPECT_EQ(f.urls.first().scheme(), QStringLiteral("https"));
}

TEST(MenuCommands, ASheetDisablesTheDialogCommandsOnly) {
  MenuFixture f;
  f.focusMain();
  for (const auto& title : kBlockedItems) EXPECT_TRUE(f.enabled(title)) << title.toStdString();

  // Opens the sheet through the menu itself, so the test covers the whole loop: trigger, model,
  // isSheetRunning, refresh, disabled items.
  f.trigger(QStringLiteral("New Channel…"));
  ASSERT_TRUE(f.model.channelConfigurationSheet());
  EXPECT_EQ(f.model.channelConfigurationSheet()->id(), QStringLiteral("new-channel"));
  EXPECT_TRUE(f.model.isSheetRunning());
  for (const auto& title : kBlockedItems) EXPECT_FALSE(f.enabled(title)) << title.toStdString();
  // Reset is absent because the size is still the default 20, where it is disabled for a reason of
  // its own.
  for (const auto& title : {"Increase", "Decrease", "Float on Top", "Translucent"}) {
    EXPECT_TRUE(f.enabled(QString::fromUtf8(title))) << title;
  }
}

TEST(MenuCommands, FontSizeStepsByTwoWithinItsBounds) {
  MenuFixture f;
  f.focusMain();
  // Reset is enabled once the size differs from 20. Increase adds 2, giving 22, and Reset brings
  // 20 back.
  EXPECT_FALSE(f.enabled(QStringLiteral("Reset")));
  f.trigger(QStringLiteral("Increase"));
  EXPECT_EQ(f.model.fontSize(), 22);
  EXPECT_TRUE(f.enabled(QStringLiteral("Reset")));
  f.trigger(QStringLiteral("Reset"));
  EXPECT_EQ(f.model.fontSize(), 20);

  // The bounds decide whether a step is offered, judged by the size before it: at 64 Increase is
  // off, at 8 Decrease is off, and at 63 Increase is still allowed.
  f.model.setFontSize(64);
  EXPECT_FALSE(f.enabled(QStringLiteral("Increase")));
  EXPECT_TRUE(f.enabled(QStringLiteral("Decrease")));
  f.model.setFontSize(8);
  EXPECT_FALSE(f.enabled(QStringLiteral("Decrease")));
  // Triggering at the lower bound leaves the size at 8, so the limit holds even when the action is
  // triggered directly.
  f.trigger(QStringLiteral("Decrease"));
  EXPECT_EQ(f.model.fontSize(), 8);
  // No clamping above: 63 becomes 65.
  f.model.setFontSize(63);
  f.trigger(QStringLiteral("Increase"));
  EXPECT_EQ(f.model.fontSize(), 65);
}

TEST(MenuCommands, WindowTogglesFollowAndChangeTheKeyWindow) {
  MenuFixture f;
  f.focusMain();
  f.model.setFloatingWindow(true);
  // The test calls no refresh here, so the mark has to follow the model's change by itself.
  EXPECT_TRUE(f.commands.action(QStringLiteral("Float on Top"))->isChecked());
  // The action was checked, so the trigger unchecks it and the model goes to false; Translucent
  // below goes the other way, from off to on.
  f.trigger(QStringLiteral("Float on Top"));
  EXPECT_FALSE(f.model.floatingWindow());
  f.trigger(QStringLiteral("Translucent"));
  EXPECT_TRUE(f.model.translucentWindow());
  EXPECT_TRUE(f.commands.action(QStringLiteral("Translucent"))->isChecked());

  f.trigger(QStringLiteral("JSON…"));
  EXPECT_TRUE(f.model.showExport());
  EXPECT_EQ(f.model.exportDocument()->format(), ExportFormat::json);
}

TEST(MenuCommands, ShowTimestampsIsTheSharedSetting) {
  MenuFixture f;
  auto* toggle = f.commands.action(QStringLiteral("Show Timestamps"));
  f.commands.refresh();
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  // The fallback passed here is true, so a result of false has to come from a stored value.
  EXPECT_FALSE(f.preferences.boolValue(QStringLiteral("showTimestamps"), true));
  // The change is made in the store, not through the action, and the mark still follows without a
  // call to refresh().
  f.preferences.setBool(QStringLiteral("showTimestamps"), true);
  EXPECT_TRUE(toggle->isChecked());
}

TEST(MenuCommands, ASecondaryWindowTakesTheExportAndWindowCommandsButNoDialogs) {
  MenuFixture f;
  f.focus(FocusedWindow::Kind::transcript);
  EXPECT_FALSE(f.enabled(QStringLiteral("New Channel…")));
  EXPECT_FALSE(f.enabled(QStringLiteral("New Group…")));
  EXPECT_FALSE(f.enabled(QStringLiteral("Contact Support…")));
  EXPECT_TRUE(f.enabled(QStringLiteral("Rich Text…")));
  EXPECT_TRUE(f.enabled(QStringLiteral("Increase")));
  // Both can be triggered with a secondary window in front, but neither may open a dialog on its
  // model; isSheetRunning covers the two at once.
  f.trigger(QStringLiteral("New Empty Configuration"));
  f.trigger(QStringLiteral("Import Configuration…"));
  EXPECT_FALSE(f.model.isSheetRunning());
  f.trigger(QStringLiteral("Export Logs…"));
  EXPECT_TRUE(f.model.showExport());
}

TEST(MenuCommands, ConfigurationItemsCheckTheActiveOneAndActivateAnother) {
  MenuFixture f;
  f.focusMain();
  const QUuid firstID = f.data->configuration().id();
  // Same name as the active configuration but another id, so the check mark has to go by id.
  SessionConfiguration twin(QUuid::createUuid(), f.data->configuration().name(), {}, {}, {});
  SessionConfiguration other(QUuid::createUuid(), QStringLiteral("Stage & Hall <b>"), {}, {}, {});
  // Appended behind the active one, which fixes the item order: 0 is the active one, 1 the twin, 2
  // the other.
  f.data->modifyConfigurations([&](QList<SessionConfiguration>& list) {
    list.append(twin);
    list.append(other);
  });

  auto items = f.commands.configurationActions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  // Same names each get their own item; names are plain text.
  EXPECT_EQ(items[1]->text(), items[0]->text());
  // A single ampersand would be taken as a mnemonic mark, so it is doubled to be shown as one.
  EXPECT_EQ(items[2]->text(), QStringLiteral("Stage && Hall <b>"));

  // Choosing the checked one keeps it.
  items[0]->trigger();
  EXPECT_EQ(f.data->configuration().id(), firstID);
  items = f.commands.configurationActions();
  // A checkable action can flip its mark when triggered, so the mark is read again along with the
  // active id: choosing the active configuration must not leave it unchecked.
  EXPECT_TRUE(items[0]->isChecked());

  items[2]->trigger();
  EXPECT_EQ(f.data->configuration().id(), other.id());
  // Fetched again after the switch, so the marks come from the current actions and not from the
  // list taken before it.
  items = f.commands.configurationActions();
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[2]->isChecked());
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST(MenuCommands, EveryMainWindowShowsTheMenusAndTheyActOnTheKeyWindow) {
  ShellFixture f;
  MainWindow* window = f.windows->openMainWindow();
  QStringList titles;
  for (auto* action : window->menuBar()->actions()) titles.append(action->text());
  EXPECT_EQ(titles, (QStringList{"&Quorvel", "&File", "&View", "&Window", "&Help"}));

  QApplication::setActiveWindow(window);
  // Activation can arrive later through the event loop, and the commands act on the active window,
  // so the test waits before it refreshes.
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
  // The commands are taken from f.windows, not from the window, so reaching this window's model
  // depends on it being the active one.
  auto& commands = f.windows->commands();
  commands.refresh();
  ASSERT_TRUE(commands.action(QStringLiteral("Increase"))->isEnabled());
  commands.action(QStringLiteral("Increase"))->trigger();
  EXPECT_EQ(window->viewModel().fontSize(), 22);
  window->close();
}

}  // namespace
}  // namespace quorvel::test
