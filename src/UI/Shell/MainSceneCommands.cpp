/*
 * Builds the application's menus once and keeps their enabled and checked states in step with the
 * focused window. A triggered command looks the focused window up again and acts on its view
 * model, or does nothing without one. Focus changes move the signal connections to the new model
 * and end in `refresh`, which reads the state afresh and sets the actions. Actions are found by
 * their plain title, so a title and its lookups must change together. The list of configurations
 * is the one part rebuilt while running.
 */
#include "UI/Shell/MainSceneCommands.h"

#include "Data/DataController.h"
#include "Data/ExportFormat.h"
#include "Diagnostics/BundleInfo.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/UpdateManager.h"
#include "UI/Shell/UpdateSettingsView.h"
#include "UI/Shell/WindowPreferences.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QShortcut>

namespace quorvel {
namespace {

// The toggle, the change listener and `refresh` share this key; with different keys the check mark
// would stop following the stored value.
const QString kShowTimestampsKey = QStringLiteral("showTimestamps");

// A title without its mnemonic marks ("&&" stays one "&"): the name items are found by.
QString withoutMnemonic(const QString& title) {
  // "Con&figuration" gives "Configuration" and "A && B" gives "A & B": a mark is skipped and the
  // character after it is copied unread. A lone "&" at the very end has nothing to mark and is
  // kept.
  QString plain;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == QLatin1Char('&') && i + 1 < title.size()) ++i;
    plain += title[i];
  }
  return plain;
}

}  // namespace

// Menus and actions are all created before the first `refresh` at the end, because that looks
// actions up by title and uses them without a null check.
MainSceneCommands::MainSceneCommands(Dependencies dependencies, FocusProvider focus, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), focus_(std::move(focus)) {
  // Callers may leave both hooks empty: focus then comes from the active window and links go to
  // the desktop. From here on the two are called without a check.
  if (!focus_) focus_ = [] { return focusedWindowOf(QApplication::activeWindow()); };
  if (!deps_.openUrl) deps_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  // The menus are owned here through `topMenus_`, not by a menu bar. Each one refreshes just
  // before it opens, so it shows current states even where no signal announced a change.
  auto makeMenu = [this](const QString& title) {
    topMenus_.push_back(std::make_unique<QMenu>(title));
    QMenu* menu = topMenus_.back().get();
    connect(menu, &QMenu::aboutToShow, this, &MainSceneCommands::refresh);
    return menu;
  };
  // Without an `openWindow` hook the window commands do nothing.
  auto open = [this](const QString& identifier, const std::optional<QUuid>& value = std::nullopt) {
    if (deps_.openWindow) deps_.openWindow(identifier, value);
  };

  // Application information.
  QMenu* app = makeMenu(QStringLiteral("&Quorvel"));
  // "Check for Updates..." says why it is greyed out.
  app->setToolTipsVisible(true);
  auto* about = add(app, QStringLiteral("&About ") + BundleInfo::main().appName(), QStringLiteral("info.circle"));
  about->setMenuRole(QAction::AboutRole);
  // The title contains the application's name, so the key made from it varies with that name; this
  // second entry gives a fixed one.
  actions_.insert(QStringLiteral("About"), about);
  connect(about, &QAction::triggered, this, [open] { open(Scenes::kAbout); });
  // Spelled with three full stops, unlike the other titles' single "…" character; `refresh` looks
  // it up in exactly this form.
  connect(add(app, QStringLiteral("Check for &Updates...")), &QAction::triggered, this, [this] {
    if (updateManager_) updateManager_->checkForUpdates();
  });
  app->addSeparator();
  auto* settings = add(app, QStringLiteral("&Settings…"), QStringLiteral("gear"), QKeySequence(QStringLiteral("Ctrl+,")));
  settings->setMenuRole(QAction::PreferencesRole);
  connect(settings, &QAction::triggered, this, [open] { open(Scenes::kSettings); });
  app->addSeparator();
  // Works from every window of the application, whichever has the keyboard.
  auto* quit = add(app, QStringLiteral("&Quit ") + BundleInfo::main().appName(), {}, QKeySequence(QStringLiteral("Ctrl+Q")));
  quit->setMenuRole(QAction::QuitRole);
  quit->setShortcutContext(Qt::ApplicationShortcut);
  // A fixed key again, which `windowlessActions` relies on.
  actions_.insert(QStringLiteral("Quit"), quit);
  connect(quit, &QAction::triggered, this, [] { QApplication::quit(); });

  // File: new items, configurations, transcript export.
  QMenu* file = makeMenu(QStringLiteral("&File"));
  connect(add(file, QStringLiteral("&New Channel…"), QStringLiteral("person.badge.plus"), QKeySequence(QStringLiteral("Ctrl+N"))),
          &QAction::triggered, this, [this] {
            withWindow([](MainWindowViewModel& model, FocusedWindow::Kind) {
              model.setChannelConfigurationSheet(ChannelConfigurationSheet::newChannel());
            });
          });
  connect(add(file, QStringLiteral("New &Group…"), QStringLiteral("person.2.badge.plus"),
              QKeySequence(QStringLiteral("Shift+Ctrl+N"))),
          &QAction::triggered, this, [this] {
            withWindow([](MainWindowViewModel& model, FocusedWindow::Kind) {
              model.setChannelConfigurationSheet(ChannelConfigurationSheet::newGroup());
            });
          });
  file->addSeparator();

  configurationMenu_ = file->addMenu(QStringLiteral("Con&figuration"));
  // Submenus do not pass through `add`, so their symbol name is stored by hand in the same place,
  // the action's data.
  configurationMenu_->menuAction()->setData(QStringLiteral("gear"));
  if (SymbolSet::contains(QStringLiteral("gear"))) {
    configurationMenu_->setIcon(SymbolSet::paletteIcon(QStringLiteral("gear")));
  }
  connect(configurationMenu_, &QMenu::aboutToShow, this, &MainSceneCommands::rebuildConfigurations);
  // Added before the fixed commands so that it sits above them: configurations are inserted in
  // front of this separator, which puts them at the top of the menu. It has to exist before the
  // first rebuild.
  configurationDivider_ = configurationMenu_->addSeparator();
  // A secondary window presents none of these dialogs: the commands leave it alone.
  connect(add(configurationMenu_, QStringLiteral("New &Empty Configuration")), &QAction::triggered, this, [this] {
    withWindow([](MainWindowViewModel& model, FocusedWindow::Kind kind) {
      if (kind == FocusedWindow::Kind::main) model.setShowNewConfigurationAlert(true);
    });
  });
  connect(add(configurationMenu_, QStringLiteral("&Import Configuration…")), &QAction::triggered, this, [this] {
    withWindow([](MainWindowViewModel& model, FocusedWindow::Kind kind) {
      if (kind == FocusedWindow::Kind::main) model.setShowImportConfiguration(true);
    });
  });
  // Configuration, transcript and log exports take the same route and differ only in the format
  // they pass.
  connect(add(configurationMenu_, QStringLiteral("E&xport Configuration…")), &QAction::triggered, this,
          [this] { exportFormat(static_cast<int>(ExportFormat::sessionConfiguration)); });
  connect(add(configurationMenu_, QStringLiteral("&Manage Configurations…")), &QAction::triggered, this, [this, open] {
    if (deps_.showConfigurationSettings) deps_.showConfigurationSettings();
    open(Scenes::kSettings);
  });

  QMenu* exportMenu = file->addMenu(QStringLiteral("&Export Transcript"));
  file->addSeparator();
  connect(add(file, QStringLiteral("&Close Window"), QStringLiteral("xmark"), QKeySequence(QStringLiteral("Ctrl+W"))),
          &QAction::triggered, this, [] {
            // Closes whichever window is active, including those that publish no view model, so it
            // does not go through `withWindow`.
            if (QWidget* window = QApplication::activeWindow()) window->close();
          });
  exportMenu->menuAction()->setData(QStringLiteral("square.and.arrow.up"));
  connect(add(exportMenu, QStringLiteral("&JSON…")), &QAction::triggered, this,
          [this] { exportFormat(static_cast<int>(ExportFormat::json)); });
  connect(add(exportMenu, QStringLiteral("&Plain Text…")), &QAction::triggered, this,
          [this] { exportFormat(static_cast<int>(ExportFormat::plainText)); });
  connect(add(exportMenu, QStringLiteral("&Rich Text…")), &QAction::triggered, this,
          [this] { exportFormat(static_cast<int>(ExportFormat::richText)); });

  // View: font size and timestamps.
  QMenu* view = makeMenu(QStringLiteral("&View"));
  QMenu* fontSize = view->addMenu(QStringLiteral("&Font Size"));
  fontSize->menuAction()->setData(QStringLiteral("textformat.size"));
  connect(add(fontSize, QStringLiteral("&Increase"), QStringLiteral("textformat.size.larger"),
              QKeySequence(Qt::CTRL | Qt::Key_Plus)),
          &QAction::triggered, this, [this] {
            withWindow([](MainWindowViewModel& model, FocusedWindow::Kind) {
              if (model.fontSize() < WindowPreferences::kMaximumFontSize) model.setFontSize(model.fontSize() + 2);
            });
          });
  connect(add(fontSize, QStringLiteral("&Decrease"), QStringLiteral("textformat.size.smaller"),
              QKeySequence(Qt::CTRL | Qt::Key_Minus)),
          &QAction::triggered, this, [this] {
            withWindow([](MainWindowViewModel& model, FocusedWindow::Kind) {
              if (model.fontSize() > WindowPreferences::kMinimumFontSize) model.setFontSize(model.fontSize() - 2);
            });
          });
  // Many keyboards need Shift for "+": the key beside it enlarges too.
  action(QStringLiteral("Increase"))
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  fontSize->addSeparator();
  connect(add(fontSize, QStringLiteral("&Reset")), &QAction::triggered, this, [this] {
    withWindow([](MainWindowViewModel& model, FocusedWindow::Kind) {
      model.setFontSize(WindowPreferences::kDefaultFontSize);
    });
  });
  auto* timestamps = add(view, QStringLiteral("Show &Timestamps"), QStringLiteral("clock"));
  timestamps->setCheckable(true);
  // Connected to `triggered`, which only a user's action emits. `refresh` sets the mark with
  // `setChecked`, which does not emit it, so showing the stored value never writes it back.
  connect(timestamps, &QAction::triggered, this, [this](bool checked) {
    if (deps_.preferences) deps_.preferences->setBool(kShowTimestampsKey, checked);
  });
  if (deps_.preferences) {
    // A change made elsewhere, such as in another view of the same preferences, moves the check
    // mark too.
    connect(deps_.preferences, &PreferenceStore::valueChanged, this, [this](const QString& key) {
      if (key == kShowTimestampsKey) refresh();
    });
  }
  view->addSeparator();

  // Window: float, translucency and the application's windows.
  QMenu* window = makeMenu(QStringLiteral("&Window"));
  auto* floating = add(window, QStringLiteral("&Float on Top"), QStringLiteral("square.3.layers.3d.top.filled"));
  floating->setCheckable(true);
  // `triggered` again: with `toggled`, showing a newly focused window's state would count as a
  // command to that window.
  connect(floating, &QAction::triggered, this, [this](bool checked) {
    withWindow([checked](MainWindowViewModel& model, FocusedWindow::Kind) { model.setFloatingWindow(checked); });
  });
  auto* translucent = add(window, QStringLiteral("&Translucent"), QStringLiteral("app.translucent"));
  translucent->setCheckable(true);
  connect(translucent, &QAction::triggered, this, [this](bool checked) {
    withWindow([checked](MainWindowViewModel& model, FocusedWindow::Kind) { model.setTranslucentWindow(checked); });
  });
  window->addSeparator();
  connect(add(window, QStringLiteral("&Quorvel"), QStringLiteral("quorvel-mark"), QKeySequence(Qt::CTRL | Qt::Key_0)),
          &QAction::triggered, this, [this, open] {
            // The main window is opened for the active configuration's id, read at the moment of
            // the click.
            if (deps_.dataController) open(Scenes::kMain, deps_.dataController->configuration().id());
          });
  connect(add(window, QStringLiteral("&Routing Matrix"), QStringLiteral("square.grid.3x3"),
              QKeySequence(QStringLiteral("Ctrl+Alt+M"))),
          &QAction::triggered, this, [open] { open(Scenes::kMatrix); });
  // Ctrl+Alt+L locks the screen on several desktops.
  connect(add(window, QStringLiteral("&Activity Log"), {}, QKeySequence(QStringLiteral("Ctrl+Shift+L"))),
          &QAction::triggered, this, [open] { open(Scenes::kActivityLog); });
  window->addSeparator();

  // Help.
  QMenu* help = makeMenu(QStringLiteral("&Help"));
  connect(add(help, QStringLiteral("Quorvel &Help"), {}, QKeySequence(QStringLiteral("Ctrl+?"))), &QAction::triggered,
          this, [this] {
            const QUrl url(kSupportAddress, QUrl::StrictMode);
            // An address that does not parse strictly opens nothing.
            if (url.isValid()) deps_.openUrl(url);
          });
  connect(add(help, QStringLiteral("&Contact Support…")), &QAction::triggered, this, [this] {
    withWindow([](MainWindowViewModel& model, FocusedWindow::Kind kind) {
      if (kind == FocusedWindow::Kind::main) model.setShowContactSupportSheet(true);
    });
  });
  help->addSeparator();
  connect(add(help, QStringLiteral("&Export Logs…")), &QAction::triggered, this,
          [this] { exportFormat(static_cast<int>(ExportFormat::log)); });

  // The list follows both a change to the set of configurations and a change to the active one,
  // besides being rebuilt whenever its menu opens.
  if (deps_.dataController) {
    connect(deps_.dataController, &DataController::configurationsChanged, this, &MainSceneCommands::rebuildConfigurations);
    connect(deps_.dataController, &DataController::configurationChanged, this, &MainSceneCommands::rebuildConfigurations);
  }
  // Emitted for every move of the keyboard focus within the application, also between widgets of
  // one window; the connections are then simply made anew for the same model.
  connect(qApp, &QApplication::focusChanged, this, &MainSceneCommands::focusChanged);
  rebuildConfigurations();
  focusChanged();
}

// A view model can outlive this object. Its signals are cut here, before the members that
// `refresh` reads are destroyed.
MainSceneCommands::~MainSceneCommands() {
  for (const auto& connection : std::as_const(modelConnections_)) disconnect(connection);
}

// Registers the action under its title without mnemonics. All menus share one table, so titles
// must be unique across them: a second action with the same title would replace the first in
// lookups.
QAction* MainSceneCommands::add(QMenu* menu, const QString& title, const QString& symbol, const QKeySequence& shortcut) {
  auto* action = menu->addAction(title);
  if (!symbol.isEmpty()) {
    // The symbol name is kept even when the set has no drawing for it; only the icon is then left
    // out.
    action->setData(symbol);
    if (SymbolSet::contains(symbol)) action->setIcon(SymbolSet::paletteIcon(symbol));
  }
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  actions_.insert(withoutMnemonic(title), action);
  return action;
}

void MainSceneCommands::install(QMenuBar* bar) {
  // A menu bar does not take ownership of menus added this way, so this object has to outlive its
  // use by the bar.
  for (const auto& menu : topMenus_) bar->addMenu(menu.get());
  // F10 opens the first menu, as on other desktop programs.
  auto* openFirst = new QShortcut(QKeySequence(Qt::Key_F10), bar);
  connect(openFirst, &QShortcut::activated, bar, [bar] {
    // The bar's actions are read at each press, so the first menu is whatever stands first at that
    // time, and an empty bar is left alone.
    const QList<QAction*> menus = bar->actions();
    if (!menus.isEmpty()) bar->setActiveAction(menus.front());
  });
}

// The pointers stay owned by this object and are valid only as long as it lives.
QList<QMenu*> MainSceneCommands::menus() const {
  QList<QMenu*> menus;
  for (const auto& menu : topMenus_) menus.append(menu.get());
  return menus;
}

// Takes the title as shown, without mnemonics, and gives null for an unknown one.
QAction* MainSceneCommands::action(const QString& title) const { return actions_.value(title); }

// The commands that work without a focused view model, in a fixed order. An action renamed in the
// constructor must be renamed here, or the list would hold a null pointer.
QList<QAction*> MainSceneCommands::windowlessActions() const {
  QList<QAction*> list;
  for (const auto& title : {QStringLiteral("Quit"), QStringLiteral("Close Window"), QStringLiteral("Settings…"),
                            QStringLiteral("Quorvel"), QStringLiteral("Routing Matrix"), QStringLiteral("Activity Log")}) {
    list.append(action(title));
  }
  return list;
}

std::optional<FocusedWindow> MainSceneCommands::focused() const {
  auto window = focus_();
  // The guarded pointer may already be empty although a window was reported. Turning that into "no
  // window" lets callers use the model without checking it again.
  if (window && !window->viewModel) return std::nullopt;
  return window;
}

// Runs `run` at most once, at once, and not at all without a focused view model; the references it
// receives are meant for that call only.
void MainSceneCommands::withWindow(const std::function<void(MainWindowViewModel&, FocusedWindow::Kind)>& run) const {
  // Read again now: the key window may have changed since the menu was built.
  if (const auto window = focused()) run(*window->viewModel, window->kind);
}

void MainSceneCommands::exportFormat(int format) {
  withWindow([this, format](MainWindowViewModel& model, FocusedWindow::Kind) {
    // The number is an `ExportFormat` value cast to `int` by the caller, so only those values may
    // be passed.
    model.exportTranscript(static_cast<ExportFormat>(format), deps_.dataController);
  });
}

// Moves the listening from the previously focused model to the current one. The old connections go
// first; otherwise each focus change would add another set, and windows in the background would
// trigger refreshes.
void MainSceneCommands::focusChanged() {
  for (const auto& connection : std::as_const(modelConnections_)) disconnect(connection);
  modelConnections_.clear();
  const auto window = focused();
  watchedModel_ = window ? window->viewModel : nullptr;
  if (watchedModel_) {
    // The four signals share one signature, which is what lets a single loop connect them. They
    // cover the window states that `refresh` reads from the model.
    for (auto signal : {&MainWindowViewModel::isSheetRunningChanged, &MainWindowViewModel::fontSizeChanged,
                        &MainWindowViewModel::floatingWindowChanged, &MainWindowViewModel::translucentWindowChanged}) {
      modelConnections_.append(connect(watchedModel_, signal, this, &MainSceneCommands::refresh));
    }
  }
  refresh();
}

// Derives every state from scratch instead of adjusting the last one, so it can be called at any
// time and any number of times.
void MainSceneCommands::refresh() {
  const auto window = focused();
  // The window's model can change without a focus signal. `focusChanged` then switches the
  // connections and calls back here, where the models now match, so this goes one level deep.
  if (window && window->viewModel != watchedModel_) {
    focusChanged();
    return;
  }
  const MainWindowViewModel* model = window ? window->viewModel.data() : nullptr;
  const bool windowless = !model;
  // Tested in this order because `model` is null when there is no window. A running sheet blocks
  // new sheets and exports, but not font size, floating or translucency.
  const bool blocked = windowless || model->isSheetRunning();
  // A secondary window shows no channel sheet and no support sheet.
  const bool secondary = window && window->kind == FocusedWindow::Kind::transcript;

  for (const auto& title : {QStringLiteral("New Channel…"), QStringLiteral("New Group…"), QStringLiteral("Contact Support…")}) {
    action(title)->setEnabled(!blocked && !secondary);
  }
  // Unlike the sheets above, exports stay available in a secondary transcript window.
  for (const auto& title : {QStringLiteral("JSON…"), QStringLiteral("Plain Text…"), QStringLiteral("Rich Text…"),
                            QStringLiteral("Export Logs…")}) {
    action(title)->setEnabled(!blocked);
  }
  // The default stands in when there is no model; the three font actions are disabled then anyway,
  // and the limits keep the other two from stepping on once the size has reached them.
  const double size = model ? model->fontSize() : WindowPreferences::kDefaultFontSize;
  action(QStringLiteral("Increase"))->setEnabled(!windowless && size < WindowPreferences::kMaximumFontSize);
  action(QStringLiteral("Decrease"))->setEnabled(!windowless && size > WindowPreferences::kMinimumFontSize);
  action(QStringLiteral("Reset"))->setEnabled(!windowless && size != WindowPreferences::kDefaultFontSize);

  auto* floating = action(QStringLiteral("Float on Top"));
  floating->setEnabled(!windowless);
  // Without a window the mark is cleared as well, so a disabled item does not keep showing the
  // last window's state.
  floating->setChecked(model && model->floatingWindow());
  auto* translucent = action(QStringLiteral("Translucent"));
  translucent->setEnabled(!windowless);
  translucent->setChecked(model && model->translucentWindow());

  auto* check = action(QStringLiteral("Check for Updates..."));
  // Disabled until a manager is set and reports that it can check; the tooltip then carries the
  // reason, and is emptied once checking is possible.
  check->setEnabled(updateManager_ && updateManager_->canCheckForUpdates());
  check->setToolTip(check->isEnabled() ? QString() : UpdateSettingsView::kNoFeedText);
  action(QStringLiteral("Show Timestamps"))
      ->setChecked(deps_.preferences ? deps_.preferences->boolValue(kShowTimestampsKey, true) : true);
}

// May be called again with another manager or with null. The old manager's connections are dropped
// first, so it can no longer trigger a refresh, and the final refresh updates the menu item at
// once.
void MainSceneCommands::setUpdateManager(UpdateManager* manager) {
  if (updateManager_) disconnect(updateManager_, nullptr, this, nullptr);
  updateManager_ = manager;
  if (manager) connect(manager, &UpdateManager::canCheckForUpdatesChanged, this, &MainSceneCommands::refresh);
  refresh();
}

void MainSceneCommands::rebuildConfigurations() {
  for (auto* item : std::as_const(configurationItems_)) {
    configurationMenu_->removeAction(item);
    // Deletion is deferred because a rebuild can run from inside this very item's `triggered`
    // handler; deleting it on the spot would destroy the sender and the running lambda's captures.
    item->deleteLater();
  }
  configurationItems_.clear();
  // Comes after the clearing, so without a data controller the list is simply empty.
  if (!deps_.dataController) return;
  const QUuid activeID = deps_.dataController->configuration().id();
  for (const auto& configuration : deps_.dataController->configurations()) {
    // Names are shown as they are: no mnemonic or markup is read from them.
    auto* item = new QAction(QString(configuration.name()).replace(QLatin1Char('&'), QStringLiteral("&&")), configurationMenu_);
    item->setCheckable(true);
    // The mark comes from comparing ids, so configurations with the same name are still told
    // apart.
    item->setChecked(configuration.id() == activeID);
    item->setData(configuration.id());
    const QUuid id = configuration.id();
    // Only the id is captured, not the configuration, which may be changed or removed while the
    // item is in the menu. Qt flips the check mark before this runs, so `checked` is false when
    // the active configuration was clicked.
    connect(item, &QAction::triggered, this, [this, id](bool checked) {
      if (!checked) {
        // Turning the active configuration off changes nothing: it keeps its mark.
        rebuildConfigurations();
        return;
      }
      // Looked up again by id to activate the current content. If the configuration is gone,
      // nothing is set.
      for (const auto& candidate : deps_.dataController->configurations()) {
        if (candidate.id() == id) {
          deps_.dataController->setConfiguration(candidate);
          break;
        }
      }
      // Rebuilt even when no match was found, since the click has already put a mark on this item
      // and the earlier one still has its own.
      rebuildConfigurations();
    });
    // Inserting each item before the same separator keeps the controller's order: A, then B, gives
    // A, B, separator.
    configurationMenu_->insertAction(configurationDivider_, item);
    configurationItems_.append(item);
  }
}

}  // namespace quorvel

#include "moc_MainSceneCommands.cpp"
