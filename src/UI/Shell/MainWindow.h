#pragma once

#include "Data/UnavailableDeviceChannel.h"
#include "UI/Shell/MainSplitView.h"
#include "UI/Shell/ShellComponents.h"

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ActionCenter;
class DataController;
class ExportPresenter;
class ErrorAlert;
class WindowFlashView;
class MainWindowViewModel;
class PreferenceStore;
class WindowPreferenceSyncs;
class WindowFlasher;

// A main window: the active configuration's sidebar, transcript and inspector, the window's
// stored preferences (shared by every main window) and the window notifications. Its
// identifier is "main-<configuration UUID>". Deletes itself when closed.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Dependencies {
    DataController* dataController = nullptr;
    ActionCenter* actionCenter = nullptr;
    PreferenceStore* preferences = nullptr;
    std::function<void(const QString& identifier, const std::optional<QUuid>& value)> openWindow;
    ShellComponents components;
    // The application's window-level flash; used for flash requests unless `drawWindowFlash`.
    WindowFlasher* windowFlasher = nullptr;
    bool drawWindowFlash = true;
  };

  MainWindow(const QUuid& configurationID, Dependencies dependencies, std::optional<QUuid> selection = std::nullopt,
             ColumnVisibility columnVisibility = ColumnVisibility::automatic, QWidget* parent = nullptr);
  ~MainWindow() override;

  MainWindowViewModel& viewModel() const { return *viewModel_; }
  MainSplitView* splitView() const { return splitView_; }
  QAction* routingMatrixAction() const { return routingMatrixAction_; }
  QAction* inspectorAction() const { return inspectorAction_; }
  // The window's file exporter and its error alert (also used for import errors).
  ExportPresenter& exportPresenter() const { return *exportPresenter_; }
  // Takes the flash requests (secondary windows have none); draws the wash unless the window's
  // own flash does.
  WindowFlashView& flashView() const { return *flashView_; }
  // The "New Configuration" alert while it is presented.
  QDialog* newConfigurationDialog() const { return newConfigurationDialog_; }
  // The contact-support sheet while it is presented.
  QDialog* contactSupportSheet() const { return contactSupportSheet_; }
  // Asks for the configuration file to import and calls back once: a path, or none.
  using ChooseImportFile = std::function<void(QWidget* window, std::function<void(const std::optional<QString>&)> done)>;
  void setChooseImportFile(ChooseImportFile choose) { chooseImportFile_ = std::move(choose); }

  bool showPermissionsAlert() const { return showPermissionsAlert_; }
  // Shown while the last failed save of the settings has not been acknowledged.
  ErrorAlert* saveFailureAlert() const { return saveFailureAlert_; }
  bool showUnavailableDevicesAlert() const { return showUnavailableDevicesAlert_; }
  // The key under which the window keeps the item it shows.
  QString storedSelectionKey() const;

  void setVisible(bool visible) override;

  // Keeps the selection on an item of `items`, else the first item, else none.
  void validateSelection(const QList<CommunicationItem>& items);
  void selectPreviousChannel();
  void selectNextChannel();

 signals:
  void showPermissionsAlertChanged();
  void showUnavailableDevicesAlertChanged();
  // The window accepted closing: it is hidden and its deletion is queued.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void appear();
  void restoreSelection();
  // The window's own storage keeps the item it shows, for the next time it opens.
  void storeSelection();
  void runStartupChecks();
  void unavailableDevicesChanged();
  void applyFloating();
  void applyTranslucent();
  void setShowPermissionsAlert(bool show);
  void setShowUnavailableDevicesAlert(bool show);
  void newConfigurationAlertChanged();
  void contactSupportChanged();
  void createNewConfiguration(const QString& name);
  void importConfigurationChanged();
  void handleImport(const std::optional<QString>& path);
  void presentSheet(QPointer<QDialog>& sheet, const ShellComponents::SheetFactory& factory, bool show);
  void buildSyncs();
  void buildToolbar();
  MainWindowContext context() const;

  Dependencies deps_;
  MainWindowViewModel* viewModel_ = nullptr;
  MainSplitView* splitView_ = nullptr;
  QAction* routingMatrixAction_ = nullptr;
  QAction* inspectorAction_ = nullptr;
  std::unique_ptr<WindowPreferenceSyncs> syncs_;
  bool appeared_ = false;
  bool reapplyingFlags_ = false;
  bool showPermissionsAlert_ = false;
  bool showUnavailableDevicesAlert_ = false;
  QList<UnavailableDeviceChannel> lastUnavailable_;
  QPointer<QDialog> permissionsSheet_;
  QPointer<QDialog> unavailableDevicesSheet_;
  ExportPresenter* exportPresenter_ = nullptr;
  ErrorAlert* saveFailureAlert_ = nullptr;
  WindowFlashView* flashView_ = nullptr;
  QPointer<QDialog> newConfigurationDialog_;
  QPointer<QDialog> contactSupportSheet_;
  ChooseImportFile chooseImportFile_;
  bool choosingImport_ = false;
};

}  // namespace quorvel
