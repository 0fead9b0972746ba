/*
 * Assembles the application's data controller, pane sources and shell windows around one temporary
 * settings file, for a bench to drive. The constructor wires them in dependency order: services go
 * into the data controller, the sources read from that controller, and the windows take both.
 * Configurations then reach the windows through the controller, and teardown starts from the
 * windows.
 */
#include "MainWindowHarness.h"

#include "App/PaneComponents.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QCoreApplication>

namespace quorvel::bench {

void isolateUserSettings(const QString& folder) {
  // QSettings objects made without arguments use the default format, so it must be the one whose
  // path is set next. Objects that already exist keep their old location.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void prepareBenchApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setApplicationName(QStringLiteral("QuorvelBench"));
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
}

MainWindowHarness::MainWindowHarness(bool withAutomations)
    : settings_(std::make_shared<QSettings>(dir_.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat)) {
  DataControllerServices services;
  if (withAutomations) {
    runtime_ = std::make_unique<ActorRuntime>(2);
    control_ = std::make_unique<ControlServices>(*runtime_, settings_);
    services.automations = control_->makeAutomations();
  }
  services.settings = settings_;
  auto devices = std::make_unique<NoAudioDevices>();
  // Taken before the move below gives ownership away; the panes and the sidebar source still need
  // the pointer.
  devices_ = devices.get();
  services.deviceWatch = std::move(devices);
  services.makeSpeechChannelManager = [](Transcript&) { return std::make_unique<NoSpeechChannels>(); };
  services.speechSynthesisFlag = [] { return false; };
  data_ = std::make_unique<DataController>(std::move(services));
  panes_->devices = devices_;
  panes_->transcript = std::make_unique<DataControllerTranscriptSource>(data_.get());
  panes_->sidebar = std::make_unique<DataControllerSidebarSource>(*data_, devices_);
  preferences_ = std::make_unique<PreferenceStore>(settings_);
  ShellComponents components = makePaneComponents(panes_);
  windows_ = std::make_unique<ShellWindows>(*data_, router_, actions_, *preferences_, std::move(components));
  if (control_) control_->attach(*data_, actions_, panes_->transcript.get());
}

MainWindowHarness::~MainWindowHarness() {
  closeWindows();
  windows_.reset();
  // Runs while the controller, the action center and the transcript source given to attach still
  // exist, since members are destroyed only after this body.
  if (control_) control_->shutdown();
}

void MainWindowHarness::setConfiguration(const SessionConfiguration& configuration) {
  data_->setConfigurations({configuration});
  data_->setConfiguration(configuration);
}

MainWindow* MainWindowHarness::openMainWindow(const std::optional<QUuid>& selection) {
  MainWindow* window = windows_->openMainWindow();
  if (!window) return nullptr;
  window->viewModel().setSelection(selection);
  window->show();
  return window;
}

void MainWindowHarness::closeWindows() {
  if (!windows_) return;
  for (MainWindow* window : windows_->mainWindows()) delete window;
  // Carries out pending deleteLater calls now, without waiting for another turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quorvel::bench
