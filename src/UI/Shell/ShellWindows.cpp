/*
 * Keeps one live window per key: main windows by configuration id, transcript windows by window
 * identifier, and the others by the identifier they were registered under. Opening looks in the
 * matching table first and creates a window only when there is no live entry; the new window gets
 * its commands, is recorded and comes to the front. Router requests and configuration changes
 * arrive as signals and end in the same opening methods. The tables hold guarded pointers, so a
 * deleted window reads as null and counts as not open.
 */
#include "UI/Shell/ShellWindows.h"

#include "Data/DataController.h"
#include "Logging/Logging.h"
#include "UI/Shell/AboutView.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/SecondaryTranscriptWindow.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Shell/WindowRouter.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QLayout>
#include <QMenuBar>

#include <utility>

namespace quorvel {

ShellWindows::ShellWindows(DataController& dataController, WindowRouter& router, ActionCenter& actionCenter,
                           PreferenceStore& preferences, ShellComponents components, QObject* parent)
    : QObject(parent),
      dataController_(dataController),
      router_(router),
      actionCenter_(actionCenter),
      preferences_(preferences),
      components_(std::move(components)),
      activeConfigurationID_(dataController.configuration().id()) {
  connect(&dataController_, &DataController::configurationChanged, this, &ShellWindows::activeConfigurationChanged);
  connect(&router_, &WindowRouter::requestedWindowIDChanged, this, &ShellWindows::windowRequested);
  connect(&router_, &WindowRouter::requestedSettingsTabChanged, this, &ShellWindows::settingsTabRequested);

  MainSceneCommands::Dependencies commands;
  commands.dataController = &dataController_;
  commands.preferences = &preferences_;
  // The callbacks are handed to other objects, so they hold a guarded pointer: called after this
  // object has gone, they do nothing.
  QPointer<ShellWindows> self(this);
  commands.openWindow = [self](const QString& identifier, const std::optional<QUuid>& value) {
    if (self) self->openWindow(identifier, value);
  };
  // Looks the navigator up at each call, so one set after construction still takes effect.
  commands.showConfigurationSettings = [self] {
    if (self && self->navigateConfigurations_) self->navigateConfigurations_();
  };
  commands_ = std::make_unique<MainSceneCommands>(std::move(commands));

  // The shell's own single window; a module may register another under the same name.
  registered_.insert(Scenes::kAbout, SingleWindow{QStringLiteral("About"), {}, [] { return new AboutView; }});

  // Without a factory of its own, a transcript window is the shell's, around the transcript pane.
  makeTranscriptWindow_ = [this](const std::optional<QUuid>& itemID) -> QWidget* {
    // This lambda lives in a member of the object it captures, but the window it makes may hold
    // openWindow for longer, hence the guard on that one. An empty pane factory gives the "No
    // transcript" label.
    SecondaryTranscriptWindow::Dependencies deps;
    deps.dataController = &dataController_;
    deps.preferences = &preferences_;
    QPointer<ShellWindows> owner(this);
    deps.openWindow = [owner](const QString& identifier, const std::optional<QUuid>& value) {
      if (owner) owner->openWindow(identifier, value);
    };
    deps.transcript = components_.transcript;
    return new SecondaryTranscriptWindow(itemID, std::move(deps));
  };
}

ShellWindows::~ShellWindows() { destroyWindows(); }

void ShellWindows::destroyWindows() {
  // Taken out first: deleting a window may reach back here. A closed window waiting for its
  // queued deletion still observes the data controller, so it goes too.
  const auto transcripts = std::exchange(transcripts_, {});
  const auto singles = std::exchange(singles_, {});
  const auto mains = std::exchange(mains_, {});
  const auto closing = std::exchange(closingMains_, {});
  // Entries whose window has already gone are null, and deleting null does nothing. The tables are
  // empty by now, so the destructor can repeat a call made earlier at quitting.
  for (const auto& window : transcripts) delete window.data();
  for (const auto& window : singles) delete window.data();
  for (const auto& window : mains) delete window.data();
  for (const auto& window : closing) delete window.data();
}

// Replaces an earlier registration of the same identifier. A window already open stays as it is;
// the new factory serves the next opening.
void ShellWindows::registerWindow(const QString& identifier, SingleWindow window) {
  registered_.insert(identifier, std::move(window));
}

void ShellWindows::setTranscriptWindowFactory(std::function<QWidget*(const std::optional<QUuid>&)> make) {
  makeTranscriptWindow_ = std::move(make);
}

void ShellWindows::setSettingsNavigator(std::function<void(const QString&)> navigate) {
  navigateSettings_ = std::move(navigate);
}

void ShellWindows::setConfigurationsNavigator(std::function<void()> navigate) {
  navigateConfigurations_ = std::move(navigate);
}

void ShellWindows::installCommands(const QString& identifier, QWidget* window) {
  if (auto* withMenus = qobject_cast<QMainWindow*>(window)) {
    commands_->install(withMenus->menuBar());
    return;
  }
  // The bar is attached through the layout, so a settings window without one gets just the
  // windowless actions, as other plain widgets do.
  if (identifier == Scenes::kSettings && window->layout()) {
    auto* bar = new QMenuBar(window);
    commands_->install(bar);
    window->layout()->setMenuBar(bar);
    return;
  }
  window->addActions(commands_->windowlessActions());
}

void ShellWindows::bringToFront(QWidget* window) {
  // A minimised window stays minimised through show() and raise(): asking for it must bring it back.
  if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

MainWindow* ShellWindows::openMainWindow(std::optional<QUuid> configurationID) {
  const QUuid id = configurationID.value_or(dataController_.configuration().id());
  if (auto existing = mains_.value(id)) {
    bringToFront(existing);
    return existing;
  }
  MainWindow::Dependencies deps;
  deps.dataController = &dataController_;
  deps.actionCenter = &actionCenter_;
  deps.preferences = &preferences_;
  deps.components = components_;
  deps.windowFlasher = &windowFlasher_;
  deps.drawWindowFlash = system_.isViewDrawnWindowFlashAvailable();
  QPointer<ShellWindows> self(this);
  deps.openWindow = [self](const QString& identifier, const std::optional<QUuid>& value) {
    if (self) self->openWindow(identifier, value);
  };
  auto* window = new MainWindow(id, std::move(deps));
  commands_->install(window->menuBar());
  mains_.insert(id, window);
  // A closed window is only waiting for deletion: it must neither count as open nor be reused.
  connect(window, &MainWindow::closed, this, [this, id, guarded = QPointer<MainWindow>(window)] {
    // The same id may have been opened again by the time this runs, so the entry goes only if it
    // still points to this window.
    if (mains_.value(id) == guarded) mains_.remove(id);
    // Drops closed windows that have been deleted meanwhile, so the list does not grow with each
    // closing.
    closingMains_.removeAll(nullptr);
    closingMains_.append(guarded);
  });
  bringToFront(window);
  return window;
}

// "main" takes the value as a configuration id and "transcript-view" takes it as an item id;
// single windows ignore it.
QWidget* ShellWindows::openWindow(const QString& identifier, const std::optional<QUuid>& value) {
  if (identifier == Scenes::kMain) return openMainWindow(value);
  if (identifier == Scenes::kTranscriptView) {
    const QString windowID = Scenes::transcriptWindowIdentifier(value);
    if (auto existing = transcripts_.value(windowID)) {
      bringToFront(existing);
      return existing;
    }
    if (!makeTranscriptWindow_) return nullptr;
    QWidget* window = makeTranscriptWindow_(value);
    if (!window) return nullptr;
    // Set here as well, so that a window from another factory also bears its table key as its name
    // and is deleted on closing.
    window->setObjectName(windowID);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* withMenus = qobject_cast<QMainWindow*>(window)) commands_->install(withMenus->menuBar());
    transcripts_.insert(windowID, window);
    bringToFront(window);
    return window;
  }
  if (auto existing = singles_.value(identifier)) {
    bringToFront(existing);
    return existing;
  }
  const auto found = registered_.find(identifier);
  // An identifier without a factory is logged and gives null; a factory that returns null gives
  // null without a log entry.
  if (found == registered_.end() || !found->make) {
    Logging::logger("App")->info("No window is available for \"{}\"", identifier.toStdString());
    return nullptr;
  }
  QWidget* window = found->make();
  if (!window) return nullptr;
  window->setObjectName(identifier);
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (!found->title.isEmpty()) window->setWindowTitle(found->title);
  if (!found->defaultSize.isEmpty()) window->resize(found->defaultSize);
  installCommands(identifier, window);
  singles_.insert(identifier, window);
  bringToFront(window);
  return window;
}

MainWindow* ShellWindows::mainWindow(const QUuid& configurationID) const { return mains_.value(configurationID); }

QList<MainWindow*> ShellWindows::mainWindows() const {
  QList<MainWindow*> windows;
  for (const auto& window : mains_) {
    if (window) windows.append(window);
  }
  return windows;
}

QWidget* ShellWindows::singleWindow(const QString& identifier) const { return singles_.value(identifier); }

QWidget* ShellWindows::transcriptWindow(const std::optional<QUuid>& itemID) const {
  return transcripts_.value(Scenes::transcriptWindowIdentifier(itemID));
}

void ShellWindows::activeConfigurationChanged() {
  const QUuid id = dataController_.configuration().id();
  // A change that keeps the configuration id leaves the windows open.
  if (id == activeConfigurationID_) return;
  activeConfigurationID_ = id;
  // No window may keep showing items of the previous configuration. The sweep may close the
  // last window for a moment; that must not end the application.
  const bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // Closing comes before opening, or the sweep would take the new window too. The earlier quit
  // setting is put back afterwards, whatever it was.
  WindowManager::closeAllWindows();
  openMainWindow(id);
  QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
}

void ShellWindows::windowRequested() {
  const auto requested = router_.requestedWindowID();
  if (!requested) return;
  // Cleared before acting, so that the same id can be requested anew. If clearing calls this slot
  // again, the inner call finds no request and returns; the local copy stays valid.
  router_.setRequestedWindowID(std::nullopt);
  openMainWindow(*requested);
}

void ShellWindows::settingsTabRequested() {
  const auto requested = router_.requestedSettingsTab();
  if (!requested) return;
  router_.setRequestedSettingsTab(std::nullopt);
  // The navigator runs before the window is opened, so it can be called while no settings window
  // exists. Without a navigator the window still opens.
  if (navigateSettings_) navigateSettings_(*requested);
  openWindow(Scenes::kSettings);
}

}  // namespace quorvel

#include "moc_ShellWindows.cpp"
