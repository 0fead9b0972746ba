#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "Data/AccessStatus.h"
#include "Data/ChannelTarget.h"
#include "Data/ConfigurationImportError.h"
#include "Data/DataControllerServices.h"
#include "Data/DeviceChannelSync.h"
#include "Data/DiscoveryFollower.h"
#include "Data/DocumentStore.h"
#include "Data/PersistedState.h"
#include "Data/SaveSnapshot.h"
#include "Data/NetworkChannelError.h"
#include "Data/NetworkChannelState.h"
#include "Data/SharingSubscribers.h"
#include "Data/TranscriptQueries.h"
#include "Data/RemoteChannelInfo.h"
#include "Data/RemoteMetadataRefresh.h"
#include "Data/OSCDestination.h"
#include "Data/OSCServerConfiguration.h"
#include "Data/OSCServerStatus.h"
#include "Data/UnavailableDeviceChannel.h"
#include "DocumentSchema/LanguageIdentifier.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Model/AutoClearOptions.h"
#include "Model/LanguageMode.h"
#include "Model/NetworkSettings.h"
#include "Model/SessionConfiguration.h"
#include "SpeechRecognition/SpeechEngine.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptKeywordSource.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <spdlog/logger.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The application's single state object: the active and saved configurations, every
// setting, the transcript and the services that follow them. Main thread only.
//
// Every property has a change signal that fires only when an assignment changes the value;
// an in-place change (modifyConfiguration) always fires. A property's change reaction runs
// after every assignment. Values applied while the controller is constructed are stored
// without signals or reactions, so start-up never saves and never restarts a service.
class DataController : public QObject, public TranscriptKeywordSource {
  Q_OBJECT
  Q_INTERFACES(quorvel::TranscriptKeywordSource)

 public:
  // Loads the stored document and applies it; queues the start-up tasks.
  explicit DataController(DataControllerServices services, QObject* parent = nullptr);
  ~DataController() override;

  Transcript& transcript() { return *transcript_; }

  // ---- configurations
  const SessionConfiguration& configuration() const { return configuration_; }
  void setConfiguration(SessionConfiguration configuration);
  // An in-place edit of the active configuration: always notifies.
  void modifyConfiguration(const std::function<void(SessionConfiguration&)>& change);
  const QList<SessionConfiguration>& configurations() const { return configurations_; }
  void setConfigurations(QList<SessionConfiguration> configurations);
  void modifyConfigurations(const std::function<void(QList<SessionConfiguration>&)>& change);
  const std::optional<QUuid>& selectedItemID() const { return selectedItemID_; }
  void setSelectedItemID(std::optional<QUuid> itemID);

  // ---- speech
  const SpeechEngine& speechEngine() const { return speechEngine_; }
  void setSpeechEngine(SpeechEngine engine);
  const std::optional<LocaleIdentifier>& speechLocale() const { return speechLocale_; }
  void setSpeechLocale(std::optional<LocaleIdentifier> locale);
  // The language of the speech locale, or of the system's locale when none is chosen.
  LanguageIdentifier speechLanguage() const;
  // Hands the active configuration's channels to the channel managers (queued, latest wins).
  void ensureSpeechClientsCurrent();

  // ---- transcript settings
  const AutoClearOptions& autoClearOptions() const { return autoClearOptions_; }
  void setAutoClearOptions(AutoClearOptions options);
  bool translationEnable() const { return translationEnable_; }
  void setTranslationEnable(bool enabled);
  const std::optional<LanguageIdentifier>& translationLanguage() const { return translationLanguage_; }
  void setTranslationLanguage(std::optional<LanguageIdentifier> language);
  LanguageMode languageMode() const { return languageMode_; }
  void setLanguageMode(LanguageMode mode);
  // Starts the restyle of a finished entry when a language mode is on and the model exists.
  void transformEntryIfNeeded(const TranscriptEntryPtr& entry);

  // ---- sharing, OSC, local API settings
  const NetworkSettings& networkSettings() const { return networkSettings_; }
  void setNetworkSettings(NetworkSettings settings);
  const OSCServerConfiguration& oscServerConfiguration() const { return oscServerConfiguration_; }
  // Whether the OSC server is open on its port (false without an OSC service).
  bool isOscServerListening() const;
  // Each half of the OSC server, or starting (Data/OSCControl.h).
  OSCServerStatus oscServerStatus() const;
  // `done` once the last applied OSC server settings have an outcome (at once without a server).
  void whenOscServerApplied(QObject* context, std::function<void()> done);
  void setOscServerConfiguration(OSCServerConfiguration configuration);
  const QList<OSCDestination>& oscDestinations() const { return oscDestinations_; }
  void setOscDestinations(QList<OSCDestination> destinations);
  bool apiEnabled() const { return apiEnabled_; }
  void setApiEnabled(bool enabled);
  int apiPort() const { return apiPort_; }
  void setApiPort(int port);
  bool apiAuthEnabled() const { return apiAuthEnabled_; }
  void setApiAuthEnabled(bool enabled);
  const std::optional<QString>& apiKey() const { return apiKey_; }
  void setApiKey(std::optional<QString> key);
  const std::optional<int>& apiBoundPort() const { return apiBoundPort_; }
  void setApiBoundPort(std::optional<int> port);

  // ---- network channels of other machines
  // The refresh that asks each network channel's machine, one after another in item order, for
  // its identity and shared channels (see RemoteMetadataRefresh); discovery starts it.
  RemoteMetadataRefresh& remoteMetadataRefresh() { return metadataRefresh_; }
  // A subscribed remote group's complete member list: mirrors it with network channels in
  // front of the group, made from the group's first member (its template).
  // A group keeps at most as many members as a sharing machine serves subscribers; the
  // members beyond are left out and the group gets a note saying so.
  void handleGroupMembershipUpdate(const QString& groupID, const QList<RemoteChannelInfo>& channels);
  // Why a subscribed remote group lacks members its machine shares; empty when it lacks none.
  QString groupNote(const QUuid& groupID) const { return groupNotes_.value(groupID); }
  // Restarts the network channel's connection unless it is connected; `done` runs on the
  // main thread (channelNotFound for a channel that is not running).
  void retryNetworkChannel(const QUuid& id, std::function<void(tl::expected<void, NetworkChannelError>)> done);
  // The running state of a network channel (disconnected when none runs under the id);
  // `done` runs on the main thread.
  void networkChannelState(const QUuid& id, std::function<void(NetworkChannelState)> done);
  // Who receives this machine's shared channels; `done` runs on the main thread.
  void sharingSubscribers(std::function<void(SharingSubscribers)> done);
  // Why sharing is on but its server is not running (in words for the person), or none.
  const std::optional<QString>& sharingServerProblem() const { return sharingServerProblem_; }
  // Whether the discovery task is stored (it stays stored when its subscription ended).
  bool isFollowingDiscovery() const { return discovery_.isFollowing(); }

  // ---- persistence
  // True writes now; false asks for one write after the debounce: once the changes pause
  // for the debounce, and at the latest the maximum wait after the first unsaved change. The
  // debounced write encodes and writes off the main thread.
  void save(bool immediately);
  // Builds the document from the current state (what a save writes).
  QVDocument makeDocument() const;
  bool isSavePending() const { return saveDebounce_.isActive(); }
  // Whether a change is not known to be stored yet.
  bool hasUnsavedChanges() const { return savedChangeCount_ != changeCount_; }
  // Stops every speech and network channel, waiting at most the shut-down bound (helpers still
  // running then are killed by their manager), then saves at once when something is unsaved (a
  // quit without changes leaves the stored document as it is, even one that could not be read).
  // Synchronous, so the application calls it before its event loop ends.
  void prepareForShutdown();
  // Its first half: quitting stops the channels before it cancels the calls still in flight,
  // so that their streams end as stopped rather than as failed. Stopping again does nothing.
  void stopChannelsForShutdown();
  // Writes the latest state a change asked to store, when no save has stored it yet. Any
  // thread: for a quit that cannot wait for the main thread.
  DocumentStore::SaveResult saveFromAnyThread();

  // ---- audio inputs and access
  AccessStatus inputAccess() const { return inputAccess_; }
  AccessStatus speechAccess() const { return speechAccess_; }
  AccessStatus updateInputAccessStatus();
  AccessStatus updateSpeechAccessStatus();
  // Whether the audio server answers: a granted microphone is no use while it does not.
  bool audioServerReachable() const { return !services_.deviceWatch || services_.deviceWatch->audioServerReachable(); }
  void requestInputAccess(std::function<void(bool granted)> done);
  void requestSpeechAccess(std::function<void(bool authorized)> done);
  const QList<UnavailableDeviceChannel>& unavailableDeviceChannels() const { return unavailableDeviceChannels_; }
  // Re-links the channels of the devices that came, went or changed to the given devices (or
  // the current ones) and recomputes the channels whose device is missing.
  void updateChannelsForDeviceChange(const std::optional<std::vector<AudioDeviceDescriptor>>& devices);

  // ---- locales and languages
  // The speech engine's locales by display name in the user's language.
  QFuture<QList<LocaleIdentifier>> availableLocales();
  // How a local channel's speech runtime is doing when it is not simply running.
  std::optional<SpeechChannelCondition> speechChannelCondition(const QUuid& channelID) const;
  // Why the engine cannot recognise `locale` (none: the system's language); nothing when it can.
  QFuture<std::optional<QString>> speechLanguageProblem(const std::optional<LocaleIdentifier>& locale);
  bool compareLanguages(const LanguageIdentifier& a, const LanguageIdentifier& b) const;
  bool translationLanguagesHaveLoaded() const { return translationLanguagesHaveLoaded_; }
  const QList<LanguageIdentifier>& availableTranslationLanguages() const { return availableTranslationLanguages_; }
  void setAvailableTranslationLanguages(QList<LanguageIdentifier> languages);

  // ---- transcript and channel text
  // The queries and exports of the active configuration's transcript; valid while the
  // controller lives, reading the state as it is at each call.
  TranscriptQueries queries() const;
  void clearTranscript(const QUuid& itemID);
  void clearAllTranscripts();
  void markTranscriptSeen(const std::optional<QUuid>& itemID);
  void sendTextToChannel(const QString& text, const ChannelTarget& target);
  void disableTypingOnOtherChannels(const QUuid& channelID);
  QList<Keyword> transcriptKeywords(const QUuid& channelID) const override;
  // Tells local API clients about an added or updated entry (while the API runs).
  void announceTranscriptEntry(const TranscriptEntryPtr& entry);

  // ---- import
  // Reads and decodes the file now; the configuration is prepared and appended in slices on
  // the main thread, all or nothing (a quit between them appends nothing); `applied` runs once it
  // is stored and active. On an error nothing changes.
  tl::expected<void, ConfigurationImportError> importConfiguration(const QString& path,
                                                                   std::function<void()> applied = {});
  tl::expected<void, ConfigurationImportError> importConfiguration(const QByteArray& data,
                                                                   const std::optional<QString>& name,
                                                                   std::function<void()> applied = {});
  void importConfiguration(QVConfiguration message, std::function<void()> applied = {});
  // Whether the application is quitting: long main-thread work stops between its slices.
  bool quitRequested() const { return services_.quitRequested && services_.quitRequested(); }

 signals:
  void configurationChanged();
  void configurationsChanged();
  void selectedItemIDChanged();
  void speechEngineChanged();
  void speechLocaleChanged();
  void autoClearOptionsChanged();
  void translationEnableChanged();
  void translationLanguageChanged();
  void languageModeChanged();
  void networkSettingsChanged();
  void sharingServerProblemChanged();
  void oscServerConfigurationChanged();
  void oscDestinationsChanged();
  void apiEnabledChanged();
  void apiPortChanged();
  void apiAuthEnabledChanged();
  void apiKeyChanged();
  void apiBoundPortChanged();
  void inputAccessChanged();
  void speechAccessChanged();
  void audioServerReachabilityChanged();
  void unavailableDeviceChannelsChanged();
  void translationLanguagesHaveLoadedChanged();
  void availableTranslationLanguagesChanged();
  // After each write of the document.
  void dataSaved();
  // A write of the document or of the settings failed; `reason` says what and where.
  void saveFailed(const QString& reason);
  // A group's note (groupNote) came, changed or went.
  void groupNotesChanged();

 private:
  void setGroupNote(const QUuid& groupID, const QString& note);
  template <class T, class DidSet>
  void assign(T& field, T value, void (DataController::*signal)(), DidSet didSet);
  template <class T>
  void assign(T& field, T value, void (DataController::*signal)());

  void applyDocument(const QVDocument& document);
  void startServices();
  void startObservers();
  void saveData();
  void saveInBackground();
  PersistedState persistedState() const;

  void configurationDidSet(const SessionConfiguration& old);
  void configurationsDidSet(const QList<SessionConfiguration>& old);
  // The work after a change already known to have happened.
  void configurationDidChange(const SessionConfiguration& old);
  void configurationsDidChange();
  void syncConfigurationsFromConfigurationChange();
  void syncConfigurationFromConfigurationsChange();
  void updateAutomationManager();
  void validateAutomationChannelReferences();
  void updateBroadcastService();
  void updateDiscoveryServices();
  void applyOscSettings();
  void writeItems(QList<CommunicationItem> items);

  void accessDidSet(bool input, AccessStatus old);
  void autoClearDidSet(const AutoClearOptions& old);
  void languageModeDidSet(LanguageMode old);
  void availableTranslationLanguagesDidSet();
  void restyle(const TranscriptEntryPtr& entry);
  EntryRestyling* languageModeService();
  SpeechChannelManaging* clientManager();
  NetworkChannelManaging* networkClientManager();
  void loadTranslationLanguages();
  void writeApiSetting(const QString& key, const QVariant& value);
  void pruneAnnouncedEntries();

  std::shared_ptr<spdlog::logger> log_;
  // Before the services, so they are released while the transcript still exists.
  std::unique_ptr<Transcript> transcript_;
  DataControllerServices services_;
  DocumentStore store_;
  bool constructing_ = true;
  bool isSyncingConfigurationState_ = false;

  SessionConfiguration configuration_;
  QList<SessionConfiguration> configurations_;
  SpeechEngine speechEngine_;
  std::optional<LocaleIdentifier> speechLocale_;
  AutoClearOptions autoClearOptions_;
  bool translationEnable_ = false;
  std::optional<LanguageIdentifier> translationLanguage_;
  NetworkSettings networkSettings_;
  std::optional<QString> sharingServerProblem_;
  OSCServerConfiguration oscServerConfiguration_;
  QList<OSCDestination> oscDestinations_;
  std::optional<QUuid> selectedItemID_;
  bool apiEnabled_ = false;
  int apiPort_ = 24480;
  bool apiAuthEnabled_ = false;
  std::optional<QString> apiKey_;
  std::optional<int> apiBoundPort_;
  QSet<QUuid> publishedTranscriptEntryIDs_;
  LanguageMode languageMode_ = LanguageMode::off;
  std::unique_ptr<EntryRestyling> languageModeService_;
  bool languageModeServiceResolved_ = false;
  std::unique_ptr<SpeechChannelManaging> clientManager_;
  std::unique_ptr<NetworkChannelManaging> networkClientManager_;
  AccessStatus inputAccess_ = AccessStatus::notDetermined;
  AccessStatus speechAccess_ = AccessStatus::notDetermined;
  std::uint64_t clientUpdateGeneration_ = 0;
  QList<UnavailableDeviceChannel> unavailableDeviceChannels_;
  bool translationLanguagesHaveLoaded_ = false;
  QList<LanguageIdentifier> availableTranslationLanguages_;
  ClockTimer saveDebounce_{[this] { saveInBackground(); }};
  ClockTimer saveMaxWait_{[this] { saveInBackground(); }};
  // Persisted changes requested, and how many of them are known to be stored.
  std::uint64_t changeCount_ = 0;
  std::uint64_t savedChangeCount_ = 0;
  SaveSnapshot saveSnapshot_;
  QHash<QUuid, QString> groupNotes_;  // by group id; not saved, the next update tells again
  // After the services and the state they read and write.
  RemoteMetadataRefresh metadataRefresh_;
  DeviceChannelSync deviceSync_;
  // Hands each discovered list to the metadata refresh while sharing is on.
  DiscoveryFollower discovery_;
};

}  // namespace quorvel
