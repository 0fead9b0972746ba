#pragma once

#include "Data/DataControllerServices.h"
#include "UI/Shell/ShellComponents.h"

#include <QObject>
#include <QSettings>

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quorvel {

class ActionCenter;
class AppDelegate;
class AppearanceManager;
class DataController;
class IdleTimerManager;
class KeepAwake;
class PreferenceStore;
class ShellWindows;
class UpdateManager;
class WindowRouter;

// The application object: runs the start-up sequence once and owns the long-lived objects
// (delegate, window router, appearance and idle-timer managers, data controller, window
// notifications, windows) for the life of the process. File logging must already be on.
class QuorvelApp : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // The user-defaults store shared by the data controller and the windows.
    std::shared_ptr<QSettings> settings;
    // The data controller's collaborators (the store is filled in here).
    std::function<DataControllerServices()> makeDataControllerServices;
    ShellComponents components;
    // Starts the crash reporter, analytics and feature flags (off in tests).
    bool startDiagnostics = true;
  };

  explicit QuorvelApp(Options options, QObject* parent = nullptr);
  ~QuorvelApp() override;

  AppDelegate& delegate() const { return *delegate_; }
  WindowRouter& windowRouter() const { return *windowRouter_; }
  AppearanceManager& appearanceManager() const { return *appearanceManager_; }
  IdleTimerManager& idleTimerManager() const { return *idleTimerManager_; }
  DataController& dataController() const { return *dataController_; }
  ActionCenter& actionCenter() const { return *actionCenter_; }
  PreferenceStore& preferences() const { return *preferences_; }
  ShellWindows& windows() const { return *windows_; }
  // The one update manager; started when launching has finished.
  UpdateManager& updateManager() const { return *updateManager_; }

  // Presents the first main window (the active configuration's) and finishes launching.
  void launch();

 private:
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<QSettings> settings_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<WindowRouter> windowRouter_;
  std::unique_ptr<UpdateManager> updateManager_;
  std::unique_ptr<AppearanceManager> appearanceManager_;
  std::unique_ptr<IdleTimerManager> idleTimerManager_;
  std::unique_ptr<KeepAwake> keepAwake_;
  std::unique_ptr<DataController> dataController_;
  std::unique_ptr<ActionCenter> actionCenter_;
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<ShellWindows> windows_;
};

}  // namespace quorvel
