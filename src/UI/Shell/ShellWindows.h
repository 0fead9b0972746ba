#pragma once

#include "Platform/SystemCapabilities/SystemCapabilities.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/ShellComponents.h"
#include "UI/Shell/WindowFlasher.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ActionCenter;
class DataController;
class MainSceneCommands;
class PreferenceStore;
class WindowRouter;

// The application's windows: main windows (one per configuration id), secondary transcript
// windows (one per item), and the single windows (settings, About, activity log, routing
// matrix) that their modules register. Opening a window that is open brings it to the front.
// Carries out the router's requests and replaces all main and transcript windows by one main
// window when another configuration becomes active. Main thread only.
class ShellWindows : public QObject {
  Q_OBJECT

 public:
  struct SingleWindow {
    QString title;
    QSize defaultSize;  // empty: the content's own size
    std::function<QWidget*()> make;
  };

  ShellWindows(DataController& dataController, WindowRouter& router, ActionCenter& actionCenter,
               PreferenceStore& preferences, ShellComponents components, QObject* parent = nullptr);
  ~ShellWindows() override;

  void registerWindow(const QString& identifier, SingleWindow window);
  void setTranscriptWindowFactory(std::function<QWidget*(const std::optional<QUuid>& itemID)> make);
  // Makes the settings window show a tab ("general", ...).
  void setSettingsNavigator(std::function<void(const QString& tab)> navigate);
  // Makes the settings window show the configurations page ("Manage Configurations…").
  void setConfigurationsNavigator(std::function<void()> navigate);
  // Decides how main windows opened from now on flash.
  void setSystemCapabilities(const SystemCapabilities& system) { system_ = system; }

  // The application's one window-level flash, used where main windows do not draw their own.
  WindowFlasher& windowFlasher() { return windowFlasher_; }

  // The main window of a configuration (default: the active one), brought to the front.
  MainWindow* openMainWindow(std::optional<QUuid> configurationID = std::nullopt);
  // Any window by scene identifier; none when nothing is registered under it.
  QWidget* openWindow(const QString& identifier, const std::optional<QUuid>& value = std::nullopt);

  // Open main windows only: a closed window waiting for its deletion is no longer one.
  MainWindow* mainWindow(const QUuid& configurationID) const;
  QList<MainWindow*> mainWindows() const;
  QWidget* singleWindow(const QString& identifier) const;
  QWidget* transcriptWindow(const std::optional<QUuid>& itemID) const;

  // Deletes every window opened here: transcript and single windows, then main windows.
  // Quitting calls it before the data controller and the models the windows show go.
  void destroyWindows();

  // The menus of every main and transcript window.
  MainSceneCommands& commands() const { return *commands_; }

  // Shows the window, un-minimised, in front of the others with the keyboard.
  static void bringToFront(QWidget* window);

 private:
  void activeConfigurationChanged();
  void windowRequested();
  void settingsTabRequested();
  // Gives a single window the application's commands: the menus for settings, the
  // application-wide shortcuts (quit, close, back to the main window) for the others.
  void installCommands(const QString& identifier, QWidget* window);

  DataController& dataController_;
  WindowRouter& router_;
  ActionCenter& actionCenter_;
  PreferenceStore& preferences_;
  ShellComponents components_;
  QUuid activeConfigurationID_;
  QHash<QString, SingleWindow> registered_;
  QHash<QString, QPointer<QWidget>> singles_;
  QHash<QUuid, QPointer<MainWindow>> mains_;
  // Closed main windows whose queued deletion has not run yet; deleted with this object at the latest.
  QList<QPointer<MainWindow>> closingMains_;
  QHash<QString, QPointer<QWidget>> transcripts_;
  std::function<QWidget*(const std::optional<QUuid>&)> makeTranscriptWindow_;
  std::function<void(const QString&)> navigateSettings_;
  std::function<void()> navigateConfigurations_;
  std::unique_ptr<MainSceneCommands> commands_;
  SystemCapabilities system_;
  WindowFlasher windowFlasher_;
};

}  // namespace quorvel
