#pragma once

#include "CommonHelpers/MainThreadClock.h"
#include "Data/AudioDeviceWatching.h"
#include "Data/AudioPermissions.h"
#include "Data/AutomationsManaging.h"
#include "Data/EntryRestyling.h"
#include "Data/ExportDateFormatter.h"
#include "Data/LocalApiEvents.h"
#include "Data/NetworkChannelManaging.h"
#include "Data/OSCControl.h"
#include "Data/RemoteMachineDirectory.h"
#include "Data/SpeechChannelManaging.h"
#include "Data/SpeechLocaleSource.h"
#include "Data/SpeechSynthesizing.h"
#include "Data/TranscriptSharing.h"
#include "Data/TranslationLanguageSource.h"
#include "Platform/SystemCapabilities/SystemCapabilities.h"

#include <QSettings>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Transcript;

// Everything the data controller works with, handed in by the application (or by a test).
// Only `settings` and `deviceWatch` are required; a missing service is simply not told.
struct DataControllerServices {
  // The settings store ("persistedData" and the local API keys).
  std::shared_ptr<QSettings> settings;
  SystemCapabilities system;
  std::unique_ptr<AudioDeviceWatching> deviceWatch;
  // Linux grants both permissions when none is given.
  std::unique_ptr<AudioPermissions> permissions;

  // Made on first use; both managers get the controller's transcript.
  std::function<std::unique_ptr<SpeechChannelManaging>(Transcript&)> makeSpeechChannelManager;
  std::function<std::unique_ptr<NetworkChannelManaging>(Transcript&)> makeNetworkChannelManager;
  // Made on first use, and only where the on-device language model is available.
  std::function<std::unique_ptr<EntryRestyling>()> makeEntryRestyling;

  std::unique_ptr<SpeechSynthesizing> synthesizer;
  std::unique_ptr<AutomationsManaging> automations;
  std::unique_ptr<TranscriptSharing> sharing;
  // The other sharing machines: followed while sharing is enabled, to keep the network
  // channels' remote names and ids current.
  std::shared_ptr<RemoteMachineDirectory> remoteMachines;
  std::unique_ptr<LocalApiEvents> localApi;
  std::unique_ptr<OSCControl> osc;
  std::shared_ptr<SpeechLocaleSource> speechLocales;
  std::shared_ptr<TranslationLanguageSource> translationLanguages;

  // Whether a quit was asked for (any thread may have set what it reads): an opened
  // configuration not yet applied then is not, so a large one does not hold the quit up.
  std::function<bool()> quitRequested;
  // The remote flag "speech-synthesis"; none asks the diagnostics facade.
  std::function<bool()> speechSynthesisFlag;
  // The local API key from the keychain.
  std::optional<QString> apiKey;
  // Locale and time zone of the times in exported transcripts.
  ExportDateFormatter exportDateFormatter;

  // The clock of the save debounce and of the device settling; tests move it.
  MainThreadClock* clock = &MainThreadClock::system();
  std::chrono::milliseconds saveDebounce{1000};
  // A steady stream of changes is still saved this long after its first change.
  std::chrono::milliseconds saveMaxWait{5000};
  std::chrono::milliseconds deviceSettle{500};
  // How long shut-down waits for channels before their helpers are killed.
  std::chrono::milliseconds shutdownBound{3000};
};

}  // namespace quorvel
