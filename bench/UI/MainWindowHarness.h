#pragma once

#include "App/ControlServices.h"
#include "App/PaneComponents.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"
#include "Data/SpeechChannelManaging.h"
#include "Model/SessionConfiguration.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/WindowRouter.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quorvel::bench {

// No audio devices, and never a change.
class NoAudioDevices : public AudioDeviceWatching {
 public:
  std::vector<AudioDeviceDescriptor> devices() const override { return {}; }
};

// Runs no speech channels: the caller writes the transcript.
class NoSpeechChannels : public SpeechChannelManaging {
 public:
  void setSpeechClients(const QList<CommunicationChannel>&, const std::optional<LocaleIdentifier>&,
                        const SpeechEngine&, const std::optional<AudioDeviceDescriptor>&) override {}
  void stopAllActiveClients(Deadline) override {}
};

// The application's data controller and main window as the application builds them (its
// sidebar and transcript panes), with settings in a temporary folder and no speech
// or network services: text reaches the transcript only through the harness's caller.
// With `withAutomations`, the application's automation engine watches that text and posts
// what the configuration's automations do, as in the application.
class MainWindowHarness {
 public:
  explicit MainWindowHarness(bool withAutomations = false);
  ~MainWindowHarness();

  DataController& data() { return *data_; }
  Transcript& transcript() { return data_->transcript(); }
  // Where automations, OSC and the local API post window effects such as a flash.
  ActionCenter& actions() { return actions_; }

  // Makes `configuration` the active one.
  void setConfiguration(const SessionConfiguration& configuration);
  // The active configuration's main window, shown, `selection` selected.
  MainWindow* openMainWindow(const std::optional<QUuid>& selection);
  void closeWindows();

 private:
  QTemporaryDir dir_;
  std::shared_ptr<QSettings> settings_;
  std::unique_ptr<ActorRuntime> runtime_;
  std::unique_ptr<ControlServices> control_;
  std::unique_ptr<DataController> data_;
  // The panes the application puts in its main windows, over sources without control services.
  std::shared_ptr<PaneSources> panes_ = std::make_shared<PaneSources>();
  NoAudioDevices* devices_ = nullptr;
  ActionCenter actions_;
  std::unique_ptr<PreferenceStore> preferences_;
  WindowRouter router_;
  std::unique_ptr<ShellWindows> windows_;
};

// Keeps QSettings() (read by some views) away from the user's own settings.
void isolateUserSettings(const QString& folder);

// Before the QApplication exists: the offscreen platform unless the caller chose one, and the
// bench's own application name so nothing it stores lands beside the user's.
void prepareBenchApplication();

}  // namespace quorvel::bench
