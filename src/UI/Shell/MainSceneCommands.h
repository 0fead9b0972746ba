#pragma once

#include "UI/Shell/FocusedViewModel.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class DataController;
class PreferenceStore;
class UpdateManager;

// The application's menus: application information, File (new items, configurations,
// transcript export), View (font size, timestamps), Window (float, translucency, windows) and
// Help. Window commands act on the key window's view model and are disabled without one;
// those that raise a dialog are also disabled while the window shows one. One instance serves
// the menu bar of every window. Main thread only.
class MainSceneCommands : public QObject {
  Q_OBJECT

 public:
  static inline const QString kSupportAddress = QStringLiteral("https://quorvel.com/support");

  struct Dependencies {
    DataController* dataController = nullptr;
    PreferenceStore* preferences = nullptr;
    std::function<void(const QString& identifier, const std::optional<QUuid>& value)> openWindow;
    // Shows the configurations page of the settings window (the window is opened afterwards).
    std::function<void()> showConfigurationSettings;
    // Default: the desktop's handler.
    std::function<void(const QUrl&)> openUrl;
  };
  // Default: the view model published by the application's active window.
  using FocusProvider = std::function<std::optional<FocusedWindow>()>;

  explicit MainSceneCommands(Dependencies dependencies, FocusProvider focus = {}, QObject* parent = nullptr);
  ~MainSceneCommands() override;

  // Adds the menus to a window's menu bar (the menus are shared by every bar).
  void install(QMenuBar* bar);
  QList<QMenu*> menus() const;

  // An item by its title without mnemonic marks ("New Channel…", "Increase", …; "About" and "Quit" for those items); titles are unique across the menus
  // except for configuration names, which are found through configurationActions().
  QAction* action(const QString& title) const;
  // The commands a window without these menus still answers by their shortcuts (quit, close,
  // settings and the application's windows).
  QList<QAction*> windowlessActions() const;
  QMenu* configurationMenu() const { return configurationMenu_; }
  // The configuration items, in the order of the saved configurations.
  QList<QAction*> configurationActions() const { return configurationItems_; }

  // "Check for Updates..." asks this manager and is greyed out while it cannot check.
  void setUpdateManager(UpdateManager* manager);

  // Recomputes enabled and checked states (done on focus and model changes and before a menu shows).
  void refresh();

 private:
  QAction* add(QMenu* menu, const QString& title, const QString& symbol = {}, const QKeySequence& shortcut = {});
  std::optional<FocusedWindow> focused() const;
  void focusChanged();
  void rebuildConfigurations();
  void withWindow(const std::function<void(MainWindowViewModel&, FocusedWindow::Kind)>& run) const;
  void exportFormat(int format);

  Dependencies deps_;
  FocusProvider focus_;
  std::vector<std::unique_ptr<QMenu>> topMenus_;
  QHash<QString, QAction*> actions_;
  QMenu* configurationMenu_ = nullptr;
  QAction* configurationDivider_ = nullptr;
  QList<QAction*> configurationItems_;
  QList<QMetaObject::Connection> modelConnections_;
  QPointer<MainWindowViewModel> watchedModel_;
  QPointer<UpdateManager> updateManager_;
};

}  // namespace quorvel
