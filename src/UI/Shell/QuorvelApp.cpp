#include "UI/Shell/QuorvelApp.h"

#include "Data/DataController.h"
#include "Platform/Diagnostics/Diagnostics.h"
#include "Logging/Logging.h"
#include "Diagnostics/SupportInformation.h"
#include "Platform/Diagnostics/SettingsFeatureFlags.h"
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Helpers/IdleTimerManager.h"
#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Helpers/KeepAwake.h"
#include "UI/Helpers/WheelFocusGuard.h"
#include "UI/Helpers/WindowAccessible.h"
#include "UI/Helpers/WindowScreenFit.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/RegisteredDefaults.h"
#include "UI/Shell/LocalSoftwareUpdater.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/UpdateManager.h"
#include "UI/Shell/WindowRouter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

// The application's icon, compiled into this library.
static void initShellImages() { Q_INIT_RESOURCE(ShellImages); }

namespace quorvel {

QuorvelApp::QuorvelApp(Options options, QObject* parent)
    : QObject(parent), log_(Logging::logger("App")), settings_(std::move(options.settings)) {
  if (!settings_) settings_ = std::make_shared<QSettings>();
  delegate_ = std::make_unique<AppDelegate>();
  windowRouter_ = std::make_unique<WindowRouter>();
  // No update feed is configured: the updater never downloads or runs anything.
  updateManager_ = std::make_unique<UpdateManager>(std::make_unique<LocalSoftwareUpdater>(settings_), settings_);
  appearanceManager_ = std::make_unique<AppearanceManager>(*settings_);
  idleTimerManager_ = std::make_unique<IdleTimerManager>(*settings_);
  keepAwake_ = std::make_unique<KeepAwake>();
  // In every window the wheel scrolls pages and never edits a value it passes over.
  WheelFocusGuard::install();
  // Menus fit their pages and say a cut choice whole in their tooltip.
  ComboBoxFitting::install();
  // Every window opens inside the usable part of its screen.
  WindowScreenFit::install();
  // Settings, the routing matrix and About read as windows to a screen reader.
  WindowAccessible::install();
  // Every window (and About) shows the application's own icon, installed or not.
  initShellImages();
  if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel.svg")));
  bindKeepAwake(*idleTimerManager_, *keepAwake_);

  log_->info("App Launch");
  log_->info("{}", Diagnostics::systemInformation().toStdString());
  log_->info("{}", Diagnostics::appInformation().toStdString());
  if (options.startDiagnostics) {
    Diagnostics::start(*settings_);
    SettingsFeatureFlags::start();
  }
  RegisteredDefaults::registerDefaults(RegisteredDefaults::registeredDefaults());

  DataControllerServices services =
      options.makeDataControllerServices ? options.makeDataControllerServices() : DataControllerServices{};
  services.settings = settings_;
  const SystemCapabilities system = services.system;
  dataController_ = std::make_unique<DataController>(std::move(services));
  delegate_->setReferences(dataController_.get(), windowRouter_.get());

  actionCenter_ = std::make_unique<ActionCenter>();
  preferences_ = std::make_unique<PreferenceStore>(settings_);
  windows_ = std::make_unique<ShellWindows>(*dataController_, *windowRouter_, *actionCenter_, *preferences_,
                                            std::move(options.components));
  windows_->commands().setUpdateManager(updateManager_.get());
  windows_->setSystemCapabilities(system);

  connect(delegate_.get(), &AppDelegate::activationRequested, this, [this] {
    if (auto* window = windows_->mainWindow(dataController_->configuration().id())) ShellWindows::bringToFront(window);
  });
}

QuorvelApp::~QuorvelApp() {
  // Windows first, all of them: they observe the data controller and the notifications.
  windows_->destroyWindows();
  windows_.reset();
}

void QuorvelApp::launch() {
  windows_->openMainWindow();
  delegate_->appDidFinishLaunching();
  if (auto started = updateManager_->start(); !started) {
    log_->error("The software updater failed to start: {}", started.error().toStdString());
  }
}

}  // namespace quorvel

#include "moc_QuorvelApp.cpp"

// The action center has no code of its own; its meta-object code compiles with its owner.
#include "moc_ActionCenter.cpp"
