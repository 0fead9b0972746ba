/*
 * Holds the live settings and configurations, passes changes on to the services and writes the
 * state to the store. Most setters go through assign, which stores the value, runs a reaction and
 * then signals a real change; the reaction updates services and asks for a save. The active
 * configuration exists twice, on its own and in the saved list, and isSyncingConfigurationState_
 * lets either side copy to the other without looping. Work queued with zero timers runs after the
 * current change is complete. Loading comes before the services start, and shutdown stops the
 * channels before the last write.
 */
#include "Data/DataController.h"

#include "CommonHelpers/FutureContinuation.h"
#include "CommonHelpers/LocaleDisplayName.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/ApiSettings.h"
#include "Data/ConfigurationImport.h"
#include "Data/ConfigurationImportRun.h"
#include "Data/GrantedAudioPermissions.h"
#include "Data/LocaleOrdering.h"
#include "Data/MainThreadRelay.h"
#include "Data/SpeechEngineConversion.h"
#include "Model/ConfigurationLimits.h"
#include "Model/GroupMembershipUpdate.h"
#include "Model/PublisherCapacity.h"
#include "Diagnostics/Analytics.h"
#include "Diagnostics/Crashes.h"
#include "Diagnostics/Features.h"
#include "Logging/Logging.h"
#include "CommonHelpers/MainThread.h"
#include "Logging/Private.h"
#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "Model/ItemAnalytics.h"
#include "Model/SettingsConversion.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quorvel {
namespace {

// A language problem is shown as a sentence of its own, before what to do about it; the
// recognisers' descriptions of it carry no full stop.
std::optional<QString> asSentence(const std::optional<QString>& problem) {
  if (!problem) return std::nullopt;
  QString text = problem->trimmed();
  // "Not supported" becomes "Not supported.", while "Try again?" and an empty text stay as they
  // are. An empty text is still a problem that was reported, unlike nullopt.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
      !text.endsWith(QLatin1Char('?'))) {
    text += QLatin1Char('.');
  }
  return text;
}

// Copies the items that are channels and skips the others, for which channel() gives null. The
// reserved size is therefore an upper limit, not the size of the result.
QList<CommunicationChannel> channelItems(const SessionConfiguration& configuration) {
  QList<CommunicationChannel> channels;
  channels.reserve(configuration.channels().size());
  for (const auto& item : configuration.channels()) {
    if (const auto* channel = item.channel()) channels.append(*channel);
  }
  return channels;
}

// ensureSpeechClientsCurrent splits the channels by this test, so a channel with any other kind of
// source goes to the network manager.
bool isLocal(const CommunicationChannel& channel) {
  return std::holds_alternative<LocalAudioSource>(channel.source);
}

std::string speechStatusText(int status) {
  // Numbers outside 0 to 3 are kept from the conversion and logged as they came: 7 gives "Unknown
  // - 7".
  if (status >= 0 && status <= 3) return accessStatusText(accessStatusFromSpeechAuthorization(status)).toStdString();
  return "Unknown - " + std::to_string(status);
}

}  // namespace

// ---------------------------------------------------------------- construction

DataController::DataController(DataControllerServices services, QObject* parent)
    : QObject(parent),
      log_(Logging::logger("Data Controller")),
      transcript_(std::make_unique<Transcript>()),
      services_(std::move(services)),
      store_(services_.settings),
      speechEngine_(SpeechEngine::defaultEngine(services_.system)),
      metadataRefresh_(this, services_.remoteMachines.get(), log_, [this]() -> const SessionConfiguration& { return configuration_; },
                       [this](QList<CommunicationItem> items) { writeItems(std::move(items)); }),
      deviceSync_(this, services_.deviceWatch.get(), *services_.clock, services_.deviceSettle, log_,
                  {[this]() -> const SessionConfiguration& { return configuration_; },
                   [this](QList<CommunicationItem> items) { writeItems(std::move(items)); },
                   [this]() -> const QList<UnavailableDeviceChannel>& { return unavailableDeviceChannels_; },
                   [this](QList<UnavailableDeviceChannel> unavailable) {
                     assign(unavailableDeviceChannels_, std::move(unavailable),
                            &DataController::unavailableDeviceChannelsChanged);
                   },
                   [this] { return quitRequested(); }}),
      discovery_(this, services_.remoteMachines.get(),
                 [this](const QList<DiscoveredService>& services, std::function<void()> done) {
                   metadataRefresh_.start(services, std::move(done));
                 }) {
  if (!services_.permissions) services_.permissions = std::make_unique<GrantedAudioPermissions>();

  // The API settings are read straight from the settings store and not from the document; their
  // setters write them back the same way, through writeApiSetting.
  const auto api = ApiSettings::read(*services_.settings);
  apiEnabled_ = api.enabled;
  apiPort_ = api.port;
  apiAuthEnabled_ = api.authEnabled;
  apiKey_ = services_.apiKey;

  for (ClockTimer* timer : {&saveDebounce_, &saveMaxWait_}) {
    timer->setClock(*services_.clock);
    timer->setSingleShot(true);
  }
  saveDebounce_.setInterval(services_.saveDebounce);
  // The longest wait is never shorter than the debounce. With a debounce of 500 ms and a longest
  // wait of 200 ms, 500 ms is used; otherwise the limit would run out before a single quiet period
  // could.
  saveMaxWait_.setInterval(std::max(services_.saveMaxWait, services_.saveDebounce));

  applyDocument(store_.load());
  // Until here assign stores values without reactions or signals. The flag has to be cleared
  // before startServices: with it still set, updateInputAccessStatus would record a granted access
  // but not start following the devices.
  constructing_ = false;

  startServices();
  startObservers();
}

DataController::~DataController() = default;

void DataController::applyDocument(const QVDocument& document) {
  // Without a stored locale speechLocale_ stays unset, and speechLanguage falls back to the
  // display locale.
  if (document.has_locale()) speechLocale_ = foundationLocale(document.locale());

  bool normalizedOnReading = false;
  for (const auto& message : document.saved_configurations()) {
    configurations_.append(sessionConfiguration(message));
    // Automations read in another form than stored (an identity given, a legacy field dropped)
    // are stored in that form, so they keep their identity across starts.
    const auto& automations = configurations_.last().automations();
    // The sizes are compared first because this form of std::equal takes its length from the first
    // range alone and would read past the end of a shorter second one. Once one configuration
    // differs, the flag stays set for the rest.
    normalizedOnReading = normalizedOnReading || automations.size() != message.automations_size() ||
                          !std::equal(automations.begin(), automations.end(), message.automations().begin());
  }
  if (normalizedOnReading) save(false);
  // The list must hold at least one configuration, since first() on an empty list is not allowed.
  // A new document therefore starts with a default one.
  if (configurations_.isEmpty()) configurations_.append(SessionConfiguration());

  configuration_ = configurations_.first();
  // The first configuration is the fallback. It stays active when the document names none, when
  // the stored ID cannot be read and when no saved configuration has that ID.
  if (document.has_active_configuration()) {
    if (const auto activeID = foundationUUID(document.active_configuration())) {
      for (const auto& candidate : configurations_) {
        if (candidate.id() == *activeID) {
          configuration_ = candidate;
          break;
        }
      }
    }
  }

  if (document.has_auto_clear()) autoClearOptions_ = quorvel::autoClearOptions(document.auto_clear());
  if (document.has_translation()) {
    translationEnable_ = document.translation().enabled();
    if (document.translation().has_language()) translationLanguage_ = localeLanguage(document.translation().language());
  }
  if (document.has_speech_engine()) {
    speechEngine_ = SpeechEngine::fromPersisted(persistedSpeechEngine(document.speech_engine()), services_.system);
    log_->info("Loaded speech engine from persisted data: {}", speechEngine_.identifier().toStdString());
  } else {
    log_->info("No persisted speech engine, using default: {}", speechEngine_.identifier().toStdString());
  }
  if (document.has_network_settings()) networkSettings_ = quorvel::networkSettings(document.network_settings());
  if (document.has_osc_server()) oscServerConfiguration_ = quorvel::oscServerConfiguration(document.osc_server());
  for (const auto& message : document.osc_destinations()) oscDestinations_.append(oscDestination(message));
  // A stored mode that the conversion does not recognise counts as off.
  languageMode_ = quorvel::languageMode(document.language_mode()).value_or(LanguageMode::off);
}

void DataController::startServices() {
  // The transcript is handed over before the synthesizer starts and before updateAutomationManager
  // passes on the first automations, so neither begins work without it.
  if (auto* synthesizer = services_.synthesizer.get()) synthesizer->setTranscript(transcript_.get());
  if (auto* automations = services_.automations.get()) automations->setTranscript(transcript_.get());
  if (auto* synthesizer = services_.synthesizer.get()) synthesizer->start();

  Analytics::track(QStringLiteral("Data Controller"),
                   configurationAnalyticProperties(configuration_, configurations_.size()));

  auto& entryService = transcript_->entryService();
  // Loading filled autoClearOptions_ without its setter, so the work of autoClearDidSet is done
  // here for the first time. Equal options leave the entry service and its schedule alone.
  if (!(entryService.autoClearOptions() == autoClearOptions_)) {
    entryService.setAutoClearOptions(autoClearOptions_);
    transcript_->scheduleAutoClear();
  }

  // An access that is found to be newly authorized sets things going through accessDidSet: device
  // following for the audio input, the hand-over to the speech clients for speech recognition.
  updateInputAccessStatus();
  updateSpeechAccessStatus();
  updateAutomationManager();

  if (services_.system.isTranslationAvailable()) loadTranslationLanguages();

  // A flag function supplied with the services takes precedence over the general feature switch,
  // whichever answer it gives.
  const bool speechSynthesis = services_.speechSynthesisFlag
                                   ? services_.speechSynthesisFlag()
                                   : Features::isEnabled(Features::Flag::speechSynthesis);
  if (speechSynthesis && services_.synthesizer) services_.synthesizer->setEnabled(true);

  transcript_->setDataController(this);
}

void DataController::startObservers() {
  // Slots of one signal run in the order they were connected, but this one merely queues the
  // broadcast, so announcing and restyling come first. The queued call holds a share of the entry,
  // which keeps it alive even if the transcript drops it meanwhile.
  connect(transcript_.get(), &Transcript::entryUpdated, this, [this](const TranscriptEntryPtr& entry) {
    if (!services_.sharing) return;
    QMetaObject::invokeMethod(
        this, [this, entry] { services_.sharing->broadcast(entry); }, Qt::QueuedConnection);
  });
  connect(transcript_.get(), &Transcript::entryUpdated, this,
          [this](const TranscriptEntryPtr& entry) { announceTranscriptEntry(entry); });
  connect(transcript_.get(), &Transcript::entryUpdated, this,
          [this](const TranscriptEntryPtr& entry) { transformEntryIfNeeded(entry); });

  // These run from the event loop, after the constructor has returned, so the creator has time to
  // connect to signals such as sharingServerProblemChanged before the first result.
  QTimer::singleShot(0, this, [this] {
    updateBroadcastService();
    updateDiscoveryServices();
  });
  // Loading the document bypasses the OSC setters, so the service receives the stored destinations
  // and server settings here.
  QTimer::singleShot(0, this, [this] {
    if (!services_.osc) return;
    services_.osc->updateDestinations(oscDestinations_);
    services_.osc->applyServerConfiguration(oscServerConfiguration_);
  });
  if (services_.localApi) services_.localApi->attach(*this);
  if (services_.deviceWatch) {
    connect(services_.deviceWatch.get(), &AudioDeviceWatching::audioServerReachabilityChanged, this,
            &DataController::audioServerReachabilityChanged);
  }
}

// ---------------------------------------------------------------- observation

template <class T, class DidSet>
void DataController::assign(T& field, T value, void (DataController::*signal)(), DidSet didSet) {
  if (constructing_) {
    field = std::move(value);
    return;
  }
  // The comparison has to come before the second move, because value is empty of its content
  // afterwards. The old value is kept for the reaction.
  T old = std::move(field);
  const bool changed = !(old == value);
  field = std::move(value);
  // The reaction runs even when the value is equal, so a reaction compares for itself if it must
  // not repeat its work. The signal follows it, so listeners see the state after the follow-up.
  didSet(old);
  if (changed) emit (this->*signal)();
}

// For fields without follow-up work: the value is stored and the signal sent if it differs.
template <class T>
void DataController::assign(T& field, T value, void (DataController::*signal)()) {
  assign(field, std::move(value), signal, [](const T&) {});
}

// ---------------------------------------------------------------- configurations

// Compared once here: the follow-up work below must not compare the whole document again.
void DataController::setConfiguration(SessionConfiguration configuration) {
  if (constructing_) {
    configuration_ = std::move(configuration);
    return;
  }
  const SessionConfiguration old = std::exchange(configuration_, std::move(configuration));
  if (configuration_ == old) return;
  // The follow-up runs before the signal. It copies the new value into the saved list, which sends
  // configurationsChanged first, so a listener to configurationChanged finds both copies equal.
  configurationDidChange(old);
  emit configurationChanged();
}

void DataController::modifyConfiguration(const std::function<void(SessionConfiguration&)>& change) {
  // The change is made in place, so a copy is needed to tell whether anything differs. Equal
  // content skips the follow-up work, yet the signal is still sent, unlike in setConfiguration.
  const SessionConfiguration old = configuration_;
  change(configuration_);
  configurationDidSet(old);
  emit configurationChanged();
}

void DataController::setConfigurations(QList<SessionConfiguration> configurations) {
  if (constructing_) {
    configurations_ = std::move(configurations);
    return;
  }
  const QList<SessionConfiguration> old = std::exchange(configurations_, std::move(configurations));
  // An equal list ends here without a signal or a save.
  if (configurations_ == old) return;
  configurationsDidChange();
  emit configurationsChanged();
}

void DataController::modifyConfigurations(const std::function<void(QList<SessionConfiguration>&)>& change) {
  // The copy shares its data with the member until the change detaches it, so taking it costs
  // little. As with modifyConfiguration, the signal is sent even if the list ends up equal.
  const QList<SessionConfiguration> old = configurations_;
  change(configurations_);
  configurationsDidSet(old);
  emit configurationsChanged();
}

void DataController::setSelectedItemID(std::optional<QUuid> itemID) {
  assign(selectedItemID_, std::move(itemID), &DataController::selectedItemIDChanged,
         [this](const std::optional<QUuid>& old) {
           // The selection is not part of the persisted state, so a change is reported to a
           // running API but asks for no save.
           if (old == selectedItemID_) return;
           if (services_.localApi && services_.localApi->isRunning()) {
             services_.localApi->channelSelected(selectedItemID_);
           }
         });
}

void DataController::configurationDidSet(const SessionConfiguration& old) {
  if (configuration_ == old) return;
  configurationDidChange(old);
}

void DataController::configurationDidChange(const SessionConfiguration& old) {
  log_->debug("active configuration changed");
  // Copying into the list comes back through configurationsDidChange, which sees the flag and
  // returns, so the follow-up runs once. If the change came from the list, the flag is already
  // set, this block is skipped and configurationsDidChange updates the automations and speech
  // clients and asks for the save.
  if (!isSyncingConfigurationState_) {
    isSyncingConfigurationState_ = true;
    syncConfigurationsFromConfigurationChange();
    isSyncingConfigurationState_ = false;
    updateAutomationManager();
    ensureSpeechClientsCurrent();
    QTimer::singleShot(0, this, [this] { updateBroadcastService(); });
    // Switching to a configuration with another ID empties the transcript; editing the active one
    // keeps its entries.
    if (configuration_.id() != old.id()) transcript_->clearAllEntries();
    if (services_.localApi && services_.localApi->isRunning()) {
      // The snapshot is a copy, so the API receives the configuration as it was at this change,
      // even if another change is made before the timer runs.
      QTimer::singleShot(0, this, [this, snapshot = configuration_] {
        if (services_.localApi) services_.localApi->configurationChanged(snapshot);
      });
    }
    save(false);
  }
  // Runs for changes from either side, as the copied automations or items may differ in both
  // cases. It reports to the log and alters nothing.
  validateAutomationChannelReferences();
}

void DataController::configurationsDidSet(const QList<SessionConfiguration>& old) {
  if (configurations_ == old) return;
  configurationsDidChange();
}

void DataController::configurationsDidChange() {
  log_->debug("configurations changed");
  // The change was made by a copy from the active configuration, and the code that started the
  // copy does the follow-up and the save.
  if (isSyncingConfigurationState_) return;
  isSyncingConfigurationState_ = true;
  syncConfigurationFromConfigurationsChange();
  isSyncingConfigurationState_ = false;
  updateAutomationManager();
  ensureSpeechClientsCurrent();
  QTimer::singleShot(0, this, [this] { updateBroadcastService(); });
  save(false);
}

void DataController::syncConfigurationsFromConfigurationChange() {
  log_->debug("syncConfigurationsFromConfigurationChange()");
  for (qsizetype i = 0; i < configurations_.size(); ++i) {
    if (configurations_[i].id() != configuration_.id()) continue;
    // Nothing to copy when the list already holds the same content, as after an import that
    // appended the configuration before making it active.
    if (configurations_[i] == configuration_) return;
    log_->debug("active configuration changed, copying back to main list");
    modifyConfigurations([&](QList<SessionConfiguration>& list) { list[i] = configuration_; });
    return;
  }
  // A configuration made active without being saved joins the list here: with A and B saved and C
  // made active, the list becomes A, B, C.
  log_->error("active configuration not in main list; will append");
  modifyConfigurations([&](QList<SessionConfiguration>& list) { list.append(configuration_); });
}

void DataController::syncConfigurationFromConfigurationsChange() {
  log_->debug("syncConfigurationFromConfigurationsChange()");
  for (const auto& candidate : configurations_) {
    if (candidate.id() != configuration_.id()) continue;
    if (!(candidate == configuration_)) {
      log_->debug("configurations changed, copying to active configuration");
      // The caller has set the syncing flag, so this updates the active copy and sends its signal
      // without writing back to the list being searched.
      setConfiguration(candidate);
    }
    return;
  }
  // A list change cannot remove the active configuration. With A and B saved and B active, setting
  // the list to A alone gives A, B again; another configuration must be made active before B can
  // go.
  log_->error("configuration not found in configurations, adding it");
  modifyConfigurations([&](QList<SessionConfiguration>& list) { list.append(configuration_); });
}

void DataController::updateAutomationManager() {
  log_->debug("updateAutomationManager()");
  if (services_.automations) services_.automations->setAutomations(configuration_.automations());
}

void DataController::validateAutomationChannelReferences() {
  // Only automations that name a channel are checked, so the item IDs are gathered only when one does.
  QList<QUuid> referenced;
  for (const auto& automation : configuration_.automations()) {
    if (!automation.trigger().has_message_received()) continue;
    const auto& filter = automation.trigger().message_received().filter();
    if (!filter.has_filter_channel_id()) continue;
    if (const auto channelID = foundationUUID(filter.filter_channel_id())) referenced.append(*channelID);
  }
  if (referenced.isEmpty()) return;
  QSet<QUuid> itemIDs;
  for (const auto& item : configuration_.channels()) itemIDs.insert(item.id());
  // Repeated IDs are kept in the list, so two automations that name the same missing item count as
  // two, in line with the number of automations in the log text.
  const auto invalid = std::count_if(referenced.cbegin(), referenced.cend(),
                                     [&](const QUuid& id) { return !itemIDs.contains(id); });
  if (invalid > 0) log_->error("Found {} automations with invalid channel references", invalid);
}

void DataController::updateBroadcastService() {
  if (!services_.sharing) return;
  auto problem = services_.sharing->applyConfiguration(networkSettings_, configuration_.channels(), speechLocale_);
  // Applying again with the same outcome sends no signal. A problem that has gone away counts as a
  // change, so listeners can take their message down.
  if (problem == sharingServerProblem_) return;
  sharingServerProblem_ = std::move(problem);
  emit sharingServerProblemChanged();
}

void DataController::updateDiscoveryServices() {
  if (networkSettings_.enabled) {
    // Discovery that is already running is left alone, so a change to some other network setting
    // does not restart it.
    if (discovery_.isFollowing()) return;
    log_->info("Starting Bonjour discovery");
    if (services_.sharing) services_.sharing->setDiscoveryEnabled(true);
    discovery_.start();
    return;
  }
  // Stopping goes in the reverse order of starting: the local discovery ends first, then the
  // sharing service is told.
  log_->info("Stopping Bonjour discovery");
  discovery_.stop();
  if (services_.sharing) services_.sharing->setDiscoveryEnabled(false);
}

// ---------------------------------------------------------------- speech

void DataController::setSpeechEngine(SpeechEngine engine) {
  assign(speechEngine_, std::move(engine), &DataController::speechEngineChanged, [this](const SpeechEngine& old) {
    if (speechEngine_ == old) return;
    log_->info("Speech engine changed: {} -> {}", old.identifier().toStdString(),
               speechEngine_.identifier().toStdString());
    ensureSpeechClientsCurrent();
    save(false);
  });
}

void DataController::setSpeechLocale(std::optional<LocaleIdentifier> locale) {
  assign(speechLocale_, std::move(locale), &DataController::speechLocaleChanged,
         [this](const std::optional<LocaleIdentifier>& old) {
           if (speechLocale_ == old) return;
           log_->debug("Speech locale was changed");
           ensureSpeechClientsCurrent();
           save(false);
         });
}

LanguageIdentifier DataController::speechLanguage() const {
  // The fallback is worked out on each call and not stored, so an unset speech locale keeps
  // following the display locale.
  return languageOfLocale(speechLocale_ ? speechLocale_->identifier : LocaleDisplayName::currentDisplayLocale());
}

void DataController::ensureSpeechClientsCurrent() {
  log_->debug("ensureSpeechClientsCurrent()");
  auto channels = channelItems(configuration_);
  auto locale = speechLocale_;
  auto engine = speechEngine_;
  log_->info("Updating speech clients with engine: {}, requiresSubprocess: {}", engine.identifier().toStdString(),
             engine.requiresSubprocess());
  // A newer hand-over supersedes one that has not started yet.
  const auto generation = ++clientUpdateGeneration_;
  // Two calls in one turn may take generations 5 and 6. When the first timer runs, the member is
  // already 6, so it returns and the second hands over its own, newer values. Bumping the counter
  // alone thus cancels whatever is queued, which stopChannelsForShutdown uses.
  QTimer::singleShot(0, this, [this, generation, channels = std::move(channels), locale, engine] {
    if (generation != clientUpdateGeneration_) return;
    QList<CommunicationChannel> local;
    QList<CommunicationChannel> network;
    local.reserve(channels.size());
    for (const auto& channel : channels) (isLocal(channel) ? local : network).append(channel);
    // Both managers are given their list even when it is empty, so the removal of the last channel
    // of a kind reaches them too.
    if (auto* manager = clientManager()) manager->setSpeechClients(local, locale, engine, std::nullopt);
    if (auto* manager = networkClientManager()) manager->configure(network);
  });
}

SpeechChannelManaging* DataController::clientManager() {
  // The manager is made at first use and kept. Without a factory the result is null, so callers
  // have to check it.
  if (!clientManager_ && services_.makeSpeechChannelManager) {
    clientManager_ = services_.makeSpeechChannelManager(*transcript_);
  }
  return clientManager_.get();
}

std::optional<SpeechChannelCondition> DataController::speechChannelCondition(const QUuid& channelID) const {
  // This query does not create the manager; before the first hand-over there is no condition to
  // report.
  return clientManager_ ? clientManager_->channelCondition(channelID) : std::nullopt;
}

NetworkChannelManaging* DataController::networkClientManager() {
  if (!networkClientManager_ && services_.makeNetworkChannelManager) {
    // The membership handler is set as part of creation, before a caller can configure channels,
    // so the first reports already have a receiver.
    networkClientManager_ = services_.makeNetworkChannelManager(*transcript_);
    // Reported on the manager's threads; handled on the main thread while the controller lives.
    networkClientManager_->setGroupMembershipHandler(
        mainThreadRelay(this, NetworkChannelManaging::GroupMembershipHandler(
                                  [this](const QString& groupID, const QList<RemoteChannelInfo>& channels) {
                                    handleGroupMembershipUpdate(groupID, channels);
                                  })));
  }
  return networkClientManager_.get();
}

// A write of the active configuration: its item list (pruning group members) and its reactions.
void DataController::writeItems(QList<CommunicationItem> items) {
  // The change is made on a copy and passed through setConfiguration, which compares it with the
  // current value. An item list that changes nothing therefore causes no save and no signal.
  SessionConfiguration changed = configuration_;
  changed.setChannels(std::move(items));
  setConfiguration(std::move(changed));
}

void DataController::handleGroupMembershipUpdate(const QString& groupID, const QList<RemoteChannelInfo>& channels) {
  QList<GroupMembershipUpdate::RemoteMember> members;
  members.reserve(channels.size());
  for (const auto& info : channels) members.append({info.id, info.name, info.languageCode});
  // The update is worked out against the active configuration without changing it. An ignored or
  // refused outcome returns below with both the items and the group's note as they were.
  auto update = GroupMembershipUpdate::make(configuration_, groupID, members);
  switch (update.outcome) {
    case GroupMembershipUpdate::Outcome::ignored: return;
    case GroupMembershipUpdate::Outcome::refused:
      log_->error("Group membership update for remote group {} refused: {}", groupID.toStdString(),
                  ConfigurationLimits::tooManyItemsText(update.resultingItems).toStdString());
      return;
    case GroupMembershipUpdate::Outcome::applied: break;
  }
  // Members beyond the limit do not stop the update: they are logged, and the items that were
  // worked out are still written.
  if (update.leftOut > 0) {
    log_->error("Group membership update for remote group {} refused: {} members beyond the {} a sharing machine serves",
                groupID.toStdString(), update.leftOut, PublisherCapacity::kMaxSubscribers);
  }
  // Before the write, so views rebuilt by the write show the note.
  setGroupNote(update.groupItemID, update.note);
  writeItems(std::move(update.items));
  log_->info("Group membership updated for remote group {}: removed {}, added {}", groupID.toStdString(),
             update.removed, update.added);
}

void DataController::setGroupNote(const QUuid& groupID, const QString& note) {
  // A group without a note reads as an empty string, so clearing a note that does not exist
  // returns here. Empty notes are removed and not stored, so an entry in the map means there is
  // something to show.
  if (groupNotes_.value(groupID) == note) return;
  if (note.isEmpty()) {
    groupNotes_.remove(groupID);
  } else {
    groupNotes_.insert(groupID, note);
  }
  emit groupNotesChanged();
}

void DataController::retryNetworkChannel(const QUuid& id,
                                         std::function<void(tl::expected<void, NetworkChannelError>)> done) {
  log_->info("Manual retry requested for channel: {}", UuidRawValue::toStdString(id));
  // The callback is wrapped before the branch, so the manager's answer and the one given without a
  // manager take the same way back to the main thread.
  auto reply = mainThreadRelay(this, std::move(done));
  if (auto* manager = networkClientManager()) {
    manager->retry(id, std::move(reply));
  } else {
    reply(tl::make_unexpected(NetworkChannelError::channelNotFound()));
  }
}

void DataController::networkChannelState(const QUuid& id, std::function<void(NetworkChannelState)> done) {
  auto reply = mainThreadRelay(this, std::move(done));
  if (auto* manager = networkClientManager()) {
    manager->networkState(id, std::move(reply));
  } else {
    // Without a network manager the caller still gets an answer, a default state, and is not left
    // waiting.
    reply({});
  }
}

void DataController::sharingSubscribers(std::function<void(SharingSubscribers)> done) {
  auto reply = mainThreadRelay(this, std::move(done));
  if (services_.sharing) {
    services_.sharing->subscribers(std::move(reply));
  } else {
    // As with the channel state, a default value answers when there is no sharing service.
    reply({});
  }
}

// ---------------------------------------------------------------- transcript settings

void DataController::setAutoClearOptions(AutoClearOptions options) {
  assign(autoClearOptions_, options, &DataController::autoClearOptionsChanged,
         [this](const AutoClearOptions& old) { autoClearDidSet(old); });
}

void DataController::autoClearDidSet(const AutoClearOptions& old) {
  if (autoClearOptions_ == old) return;
  auto& entryService = transcript_->entryService();
  // The entry service may hold these options already; its schedule is set up anew just when they
  // differ. The save below is needed either way, since the controller's own value has changed.
  if (!(entryService.autoClearOptions() == autoClearOptions_)) {
    entryService.setAutoClearOptions(autoClearOptions_);
    transcript_->scheduleAutoClear();
  }
  save(false);
}

void DataController::setTranslationEnable(bool enabled) {
  assign(translationEnable_, enabled, &DataController::translationEnableChanged, [this](bool old) {
    if (old != translationEnable_) save(false);
  });
}

void DataController::setTranslationLanguage(std::optional<LanguageIdentifier> language) {
  assign(translationLanguage_, std::move(language), &DataController::translationLanguageChanged,
         [this](const std::optional<LanguageIdentifier>& old) {
           if (!(old == translationLanguage_)) save(false);
         });
}

void DataController::setLanguageMode(LanguageMode mode) {
  assign(languageMode_, mode, &DataController::languageModeChanged,
         [this](LanguageMode old) { languageModeDidSet(old); });
}

void DataController::languageModeDidSet(LanguageMode old) {
  if (languageMode_ == old) return;
  // Turning the mode off, or having no on-device model, still passes through the loop: the old
  // restyled texts are removed and no new ones are requested.
  const bool restyles = languageMode_ != LanguageMode::off && services_.system.isOnDeviceLanguageModelAvailable();
  for (const auto& entry : transcript_->entries()) {
    entry->setTransformedText(std::nullopt);
    // An entry still in progress is skipped, because its text may change. transformEntryIfNeeded
    // takes it up when an update reports it finished.
    if (restyles && !entry->inProgress()) restyle(entry);
  }
  save(false);
}

void DataController::transformEntryIfNeeded(const TranscriptEntryPtr& entry) {
  // This is called for each entry update, so unfinished text is turned away here before a request
  // is made for it.
  if (languageMode_ == LanguageMode::off || entry->inProgress()) return;
  if (!services_.system.isOnDeviceLanguageModelAvailable()) return;
  restyle(entry);
}

void DataController::restyle(const TranscriptEntryPtr& entry) {
  auto* service = languageModeService();
  if (!service) return;
  const QString text = entry->text();
  const LanguageMode mode = languageMode_;
  // The pending request does not keep a cleared entry alive, and the guarded pointer lets the
  // answer arrive after the controller is gone. The text and mode are copied so that the answer
  // can be checked against what was asked.
  std::weak_ptr<TranscriptEntry> weakEntry = entry;
  QPointer<DataController> self(this);
  service->transformEntry(entry->id(), text, mode, [self, weakEntry, text, mode](std::optional<QString> result) {
    if (!self || !result) return;
    const auto current = weakEntry.lock();
    // A result for an older text or another mode is dropped.
    if (!current || current->text() != text || self->languageMode_ != mode) return;
    current->setTransformedText(result);
  });
}

EntryRestyling* DataController::languageModeService() {
  // One attempt is made. A null outcome is remembered too, so later calls return null without
  // asking the factory again.
  if (!languageModeServiceResolved_) {
    languageModeServiceResolved_ = true;
    if (services_.system.isOnDeviceLanguageModelAvailable() && services_.makeEntryRestyling) {
      languageModeService_ = services_.makeEntryRestyling();
    }
  }
  return languageModeService_.get();
}

// ---------------------------------------------------------------- sharing, OSC, local API settings

void DataController::setNetworkSettings(NetworkSettings settings) {
  assign(networkSettings_, std::move(settings), &DataController::networkSettingsChanged,
         [this](const NetworkSettings& old) {
           if (old == networkSettings_) return;
           log_->debug("Network settings changed");
           // Both calls read networkSettings_ when they run, so after two changes in one turn the
           // last settings are the ones applied.
           QTimer::singleShot(0, this, [this] {
             updateBroadcastService();
             updateDiscoveryServices();
           });
           save(false);
         });
}

void DataController::setOscServerConfiguration(OSCServerConfiguration configuration) {
  assign(oscServerConfiguration_, std::move(configuration), &DataController::oscServerConfigurationChanged,
         [this](const OSCServerConfiguration& old) {
           // This branch depends on assign running the reaction for an equal value as well. It
           // asks for no save, and assign sends no signal for it.
           if (old == oscServerConfiguration_) {
             // The same settings again retry the halves of the server that could not open.
             if (services_.osc && oscServerConfiguration_.isEnabled && !services_.osc->serverStatus().isComplete())
               services_.osc->applyServerConfiguration(oscServerConfiguration_);
             return;
           }
           if (services_.osc) services_.osc->applyServerConfiguration(oscServerConfiguration_);
           save(false);
         });
}

bool DataController::isOscServerListening() const { return services_.osc && services_.osc->isServerListening(); }

OSCServerStatus DataController::oscServerStatus() const {
  return services_.osc ? services_.osc->serverStatus() : OSCServerStatus{};
}

// Without an OSC service there is nothing to wait for, so done runs inside this call and context
// is not used.
void DataController::whenOscServerApplied(QObject* context, std::function<void()> done) {
  if (services_.osc)
    services_.osc->whenServerApplied(context, std::move(done));
  else
    done();
}

void DataController::setOscDestinations(QList<OSCDestination> destinations) {
  assign(oscDestinations_, std::move(destinations), &DataController::oscDestinationsChanged,
         [this](const QList<OSCDestination>& old) {
           if (old == oscDestinations_) return;
           if (services_.osc) services_.osc->updateDestinations(oscDestinations_);
           save(false);
         });
}

void DataController::writeApiSetting(const QString& key, const QVariant& value) {
  // Written and synced at once, without the debounce used for the document. If the sync fails, the
  // new value stays in memory and the failure is signalled.
  store_.settings().setValue(key, value);
  if (auto synced = store_.sync(); !synced) {
    log_->error("Error saving settings. {}", synced.error().toStdString());
    emit saveFailed(synced.error());
  }
}

void DataController::setApiEnabled(bool enabled) {
  assign(apiEnabled_, enabled, &DataController::apiEnabledChanged, [this](bool old) {
    if (old != apiEnabled_) writeApiSetting(ApiSettings::kEnabledKey, apiEnabled_);
  });
}

void DataController::setApiPort(int port) {
  assign(apiPort_, port, &DataController::apiPortChanged, [this](int old) {
    if (old != apiPort_) writeApiSetting(ApiSettings::kPortKey, apiPort_);
  });
}

void DataController::setApiAuthEnabled(bool enabled) {
  assign(apiAuthEnabled_, enabled, &DataController::apiAuthEnabledChanged, [this](bool old) {
    if (old != apiAuthEnabled_) writeApiSetting(ApiSettings::kAuthEnabledKey, apiAuthEnabled_);
  });
}

void DataController::setApiKey(std::optional<QString> key) {
  // The key is held in memory and announced; this setter does not write it to the settings.
  assign(apiKey_, std::move(key), &DataController::apiKeyChanged);
}

void DataController::setApiBoundPort(std::optional<int> port) {
  assign(apiBoundPort_, port, &DataController::apiBoundPortChanged);
}

// ---------------------------------------------------------------- persistence

void DataController::save(bool immediately) {
  log_->debug("save(immediately:) - immediately: {}", immediately);
  if (immediately) {
    saveData();
    return;
  }
  // The count numbers the states. A save remembers the count it started from, so changes made
  // after that point still stand as unsaved when it completes.
  ++changeCount_;
  // The snapshot is replaced at each change, without waiting for the timers, so that
  // saveFromAnyThread has the latest state at hand.
  saveSnapshot_.publish(persistedState(), changeCount_);
  // The debounce starts over at each change, but a running longest wait is left alone. With 1 s
  // and 5 s and a change every half second, the debounce would not run out, while the longest wait
  // still ends 5 s after the first change.
  if (!saveMaxWait_.isActive()) saveMaxWait_.start();
  saveDebounce_.start();
}

PersistedState DataController::persistedState() const {
  // The values are given by position, so their order must follow PersistedState. A new setting
  // that should survive a restart has to be added here, because the immediate, background and
  // any-thread saves all start from this state.
  return PersistedState{configuration_,       configurations_,         speechLocale_,    autoClearOptions_,
                        translationEnable_,   translationLanguage_,    speechEngine_,    networkSettings_,
                        oscServerConfiguration_, oscDestinations_,     languageMode_};
}

QVDocument DataController::makeDocument() const { return persistedState().makeDocument(); }

void DataController::saveData() {
  log_->debug("saveData()");
  // Taken together with the state, so that success marks exactly the changes this document
  // contains.
  const auto changes = changeCount_;
  const auto state = persistedState();
  if (auto saved = store_.save([&state] { return state.makeDocument(); }); !saved) {
    // The counts stay as they are on failure, so the changes still stand as unsaved and a later
    // save can write them.
    emit saveFailed(saved.error());
    return;
  }
  // The larger count wins, because a background save that began earlier may report later. If this
  // save stored change 6 and an older one then reports change 4, the count stays at 6.
  savedChangeCount_ = std::max(savedChangeCount_, changes);
  saveSnapshot_.markSaved(changes);
  emit dataSaved();
}

void DataController::saveInBackground() {
  // The state taken below includes what the timers were waiting for. A change made later starts
  // them again.
  saveDebounce_.stop();
  saveMaxWait_.stop();
  log_->debug("saveData() in the background");
  const auto changes = changeCount_;
  // The state is moved into the function, because the function may run after this method has
  // returned and must not read members that are changing.
  store_.saveInBackground([state = persistedState()] { return state.makeDocument(); }, this,
                          [this, changes](const DocumentStore::SaveResult& saved) {
                            if (!saved) {
                              emit saveFailed(saved.error());
                              return;
                            }
                            store_.dropSettingsCopy();
                            savedChangeCount_ = std::max(savedChangeCount_, changes);
                            saveSnapshot_.markSaved(changes);
                            emit dataSaved();
                          });
}

void DataController::stopChannelsForShutdown() {
  // A hand-over to the speech clients still queued would only start what is stopped here.
  ++clientUpdateGeneration_;
  // One point in time serves both managers, so they share the bound. If the bound is 3 s and the
  // first takes 2 s, the second has 1 s left.
  const auto deadline = std::chrono::steady_clock::now() + services_.shutdownBound;
  if (auto* manager = clientManager()) manager->stopAllActiveClients(deadline);
  if (auto* manager = networkClientManager()) manager->stopAllChannels(deadline);
}

void DataController::prepareForShutdown() {
  log_->info("prepare for shutdown");
  Crashes::report(Crashes::Function{});
  stopChannelsForShutdown();
  // A save under way reports here, while its result can still be taken in.
  store_.waitForSaves();
  // Delivers the queued calls for this object now, since the event loop may not turn again. The
  // handler of a finished save then updates the counts before they are checked; without this the
  // same state could be written twice.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (hasUnsavedChanges()) {
    // Immediate, because a debounce timer would need the event loop to go on running.
    save(true);
  } else {
    log_->info("Nothing changed since the last save: the stored document stays as it is");
  }
}

DocumentStore::SaveResult DataController::saveFromAnyThread() {
  // Works from the published snapshot and not from the members, which the main thread may be
  // changing. With nothing unsaved it returns without writing, and it leaves the change counts
  // alone.
  const auto state = saveSnapshot_.unsaved();
  if (!state) return {};
  return store_.writeDocument([&state] { return state->makeDocument(); });
}

// ---------------------------------------------------------------- audio inputs and access

AccessStatus DataController::updateInputAccessStatus() {
  assign(inputAccess_, accessStatusFromInputAuthorization(services_.permissions->inputAuthorization()),
         &DataController::inputAccessChanged, [this](AccessStatus old) { accessDidSet(true, old); });
  return inputAccess_;
}

AccessStatus DataController::updateSpeechAccessStatus() {
  assign(speechAccess_, accessStatusFromSpeechAuthorization(services_.permissions->speechAuthorization()),
         &DataController::speechAccessChanged, [this](AccessStatus old) { accessDidSet(false, old); });
  return speechAccess_;
}

void DataController::accessDidSet(bool input, AccessStatus old) {
  // Both access kinds share this reaction, and the flag tells which member has just been assigned.
  const AccessStatus current = input ? inputAccess_ : speechAccess_;
  if (current == old) return;
  if (input) {
    log_->info("Audio input status updated: {}", accessStatusText(current).toStdString());
  } else {
    log_->info("Speech recognition status updated: {}", accessStatusText(current).toStdString());
  }
  // Just the step to authorized starts something. Losing access is logged and announced by the
  // signal, but nothing is stopped here.
  if (current != AccessStatus::authorized) return;
  if (input) {
    deviceSync_.follow();
  } else {
    ensureSpeechClientsCurrent();
  }
}

void DataController::requestInputAccess(std::function<void(bool)> done) {
  QPointer<DataController> self(this);
  services_.permissions->requestInputAccess([self, done = std::move(done)](bool granted) {
    // The pointer guards the controller's own update, while done is called even if the controller
    // is gone. The status is refreshed first, so done finds the new value in place.
    if (self) {
      if (!granted) self->log_->error("Access not granted for audio inputs");
      self->updateInputAccessStatus();
    }
    if (done) done(granted);
  });
}

void DataController::requestSpeechAccess(std::function<void(bool)> done) {
  QPointer<DataController> self(this);
  services_.permissions->requestSpeechAccess([self, done = std::move(done)](int status) {
    // The answer comes from the status read again after the request, not from the number
    // delivered, which is logged. If the controller is gone, the caller is told false.
    bool authorized = false;
    if (self) {
      self->log_->error("Speech recognition request access result: {}", speechStatusText(status));
      authorized = self->updateSpeechAccessStatus() == AccessStatus::authorized;
    }
    if (done) done(authorized);
  });
}

void DataController::updateChannelsForDeviceChange(const std::optional<std::vector<AudioDeviceDescriptor>>& devices) {
  deviceSync_.update(devices);
}

// ---------------------------------------------------------------- locales and languages

QFuture<QList<LocaleIdentifier>> DataController::availableLocales() {
  if (!services_.speechLocales) return QtFuture::makeReadyFuture(QList<LocaleIdentifier>{});
  // The display locale is read now and copied into the mapping, so a list that arrives later is
  // sorted for the locale in use when it was asked for.
  const auto displayLocale = LocaleDisplayName::currentDisplayLocale();
  return mappedOn(services_.speechLocales->supportedLocales(speechEngine_), this,
                  [displayLocale](const std::set<QString>& identifiers) {
                    return sortedByDisplayName(identifiers, displayLocale);
                  });
}

QFuture<std::optional<QString>> DataController::speechLanguageProblem(const std::optional<LocaleIdentifier>& locale) {
  // Having no locale service is itself reported as a problem, since nullopt would mean that the
  // language can be used.
  if (!services_.speechLocales) {
    return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("Speech recognition is not available.")));
  }
  return mappedOn(services_.speechLocales->languageProblem(speechEngine_, locale ? locale->identifier : QString()), this,
                  asSentence);
}

bool DataController::compareLanguages(const LanguageIdentifier& a, const LanguageIdentifier& b) const {
  return languageSortsBefore(a, b, LocaleDisplayName::currentDisplayLocale());
}

void DataController::loadTranslationLanguages() {
  if (!services_.translationLanguages) return;
  onFinished(services_.translationLanguages->supportedLanguages(), this, [this](const QList<LanguageIdentifier>& languages) {
    // The list is set before the loaded flag, so a listener to the flag's signal finds the
    // languages in place.
    setAvailableTranslationLanguages(languages);
    assign(translationLanguagesHaveLoaded_, true, &DataController::translationLanguagesHaveLoadedChanged);
  });
}

void DataController::setAvailableTranslationLanguages(QList<LanguageIdentifier> languages) {
  assign(availableTranslationLanguages_, std::move(languages), &DataController::availableTranslationLanguagesChanged,
         [this](const QList<LanguageIdentifier>&) { availableTranslationLanguagesDidSet(); });
}

void DataController::availableTranslationLanguagesDidSet() {
  // An empty list says nothing about the chosen language, so the choice is kept.
  if (availableTranslationLanguages_.isEmpty() || !translationLanguage_) return;
  const auto wanted = maximalLanguageTag(*translationLanguage_);
  for (const auto& language : availableTranslationLanguages_) {
    // Tags are compared in their maximal form, so two spellings of one language match, as "en" and
    // "en-US" do once the likely script and region are filled in.
    if (maximalLanguageTag(language) != wanted) continue;
    // The choice takes on the list's own spelling, so that it equals one of the entries on offer;
    // the setter also saves it. Without a match the loop ends and the choice stays.
    if (!(language == *translationLanguage_)) setTranslationLanguage(language);
    return;
  }
}

// ---------------------------------------------------------------- transcript and channel text

TranscriptQueries DataController::queries() const {
  // Built anew for each use, so a query works on the configuration and entries of that moment.
  return TranscriptQueries(configuration_, transcript_->entries(), services_.exportDateFormatter);
}

void DataController::pruneAnnouncedEntries() {
  QSet<QUuid> present;
  for (const auto& entry : transcript_->entries()) present.insert(entry->id());
  // Keeps the IDs of entries that still exist. It has to run after the transcript was cleared, or
  // the IDs of the cleared entries would stay.
  publishedTranscriptEntryIDs_.intersect(present);
}

void DataController::clearTranscript(const QUuid& itemID) {
  Analytics::track(QStringLiteral("clear_transcript"));
  // The item is resolved to its channels first, so one call can clear several; the API is told
  // about them one by one.
  const auto channels = queries().channelsFor(itemID);
  transcript_->clearEntries(channels);
  if (!services_.localApi || !services_.localApi->isRunning()) return;
  for (const auto& channel : channels) {
    QTimer::singleShot(0, this, [this, id = channel.id] {
      if (services_.localApi) services_.localApi->transcriptCleared(id);
    });
    pruneAnnouncedEntries();
  }
}

void DataController::clearAllTranscripts() {
  transcript_->clearAllEntries();
  if (!services_.localApi || !services_.localApi->isRunning()) return;
  QTimer::singleShot(0, this, [this] {
    // No channel ID stands for all channels here, where clearTranscript names a single one.
    if (services_.localApi) services_.localApi->transcriptCleared(std::nullopt);
  });
  publishedTranscriptEntryIDs_.clear();
}

void DataController::markTranscriptSeen(const std::optional<QUuid>& itemID) {
  // No item means the whole transcript; otherwise the item is resolved to its channels and those
  // are marked.
  if (!itemID) {
    transcript_->markAllSeen();
    return;
  }
  QList<QUuid> ids;
  for (const auto& channel : queries().channelsFor(*itemID)) ids.append(channel.id);
  transcript_->markChannelSeen(ids);
}

QList<Keyword> DataController::transcriptKeywords(const QUuid& channelID) const {
  return queries().keywords(channelID);
}

void DataController::sendTextToChannel(const QString& text, const ChannelTarget& target) {
  // The target may resolve to several channels, and each gets an entry of its own. If it resolves
  // to none, nothing is sent.
  for (const auto& channelID : queries().resolveTarget(target, selectedItemID_)) {
    auto entry = TranscriptEntry::create(TranscriptEntrySource::automation, QDateTime::currentDateTimeUtc(), text,
                                         channelID);
    transcript_->appendFinished(entry);
  }
}

void DataController::disableTypingOnOtherChannels(const QUuid& channelID) {
  // The edits go to a copy of the items. configuration_ has to stay untouched until writeItems, or
  // setConfiguration would find no difference and skip the follow-up and the save.
  auto items = configuration_.channels();
  bool changed = false;
  for (auto& item : items) {
    auto* channel = item.channel();
    if (!channel || channel->id == channelID || !channel->typingEnabled) continue;
    channel->typingEnabled = false;
    changed = true;
  }
  if (changed) writeItems(std::move(items));
}

void DataController::announceTranscriptEntry(const TranscriptEntryPtr& entry) {
  if (!services_.localApi || !services_.localApi->isRunning()) return;
  // The lookup must come before the insert. The first update of an entry is announced as added,
  // later ones as changes; an entry whose updates came while the API was stopped still counts as
  // added at its next one.
  const bool added = !publishedTranscriptEntryIDs_.contains(entry->id());
  publishedTranscriptEntryIDs_.insert(entry->id());
  services_.localApi->transcriptEntry(entry, added);
}

// ---------------------------------------------------------------- import

tl::expected<void, ConfigurationImportError> DataController::importConfiguration(const QString& path,
                                                                                 std::function<void()> applied) {
  auto data = ConfigurationImport::readFile(path);
  // Errors in reading or decoding are returned from the call itself, and applied does not run
  // then.
  if (!data) return tl::unexpected(data.error());
  const auto name = ConfigurationImport::nameForFile(path);
  log_->debug("File read successfully: {}. Will import configuration as {}.", privateValue(path.toStdString()),
              name.toStdString());
  return importConfiguration(*data, name, std::move(applied));
}

tl::expected<void, ConfigurationImportError> DataController::importConfiguration(
    const QByteArray& data, const std::optional<QString>& name, std::function<void()> applied) {
  auto decoded = ConfigurationImport::decode(data, name);
  if (!decoded) return tl::unexpected(decoded.error());
  // Decoding is done by now, but preparing and appending happen in later slices. Success returned
  // here means the data was accepted, not that the configuration is in the list yet; applied tells
  // that.
  importConfiguration(std::move(*decoded), std::move(applied));
  return {};
}

void DataController::importConfiguration(QVConfiguration message, std::function<void()> applied) {
  // Copied before the message is moved into the decode function, because the log line for a
  // stopped run needs it.
  const auto name = message.name();
  ConfigurationImportRun::start(
      *this,
      [message = std::move(message)]() mutable {
        // The data is decoded already, so the first slice just takes the message over. Moving it
        // out works because the run calls this function once.
        return tl::expected<QVConfiguration, ConfigurationImportError>(std::move(message));
      },
      [this, applied = std::move(applied)](const ConfigurationImportRun::Result& prepared) {
        if (!prepared) return;
        if (const auto note = prepared->note()) {
          log_->info("Configuration {} imported: {}", prepared->configuration.name().toStdString(),
                     note->toStdString());
        }
        // The run has appended the configuration already, so the sync finds it in the list and
        // adds no second one. Its ID differs from the active one, so the transcript is cleared as
        // for any switch.
        setConfiguration(prepared->configuration);
        if (applied) applied();
      },
      [this, name] { log_->info("Configuration {} is not opened: the application is quitting", name); });
}

}  // namespace quorvel

#include "moc_DataController.cpp"
