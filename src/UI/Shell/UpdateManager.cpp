/*
 * Mirrors the updater's state into values with change signals and passes the user's requests on to
 * it. Notifications come in through the connections made in the constructor; the outcomes of a
 * check are put off to a later event-loop turn, where the handle functions record them.
 * checkForUpdates raises the checking flag, and each of the three outcomes lowers it. The channel
 * is held twice, in channel_ for the interface and in the settings, from which the updater's
 * question is answered.
 */
#include "UI/Shell/UpdateManager.h"

#include "Logging/Logging.h"

#include <QTimer>

namespace quorvel {

// This text is what gets stored. The constructor and allowedChannels compare against "beta", so a
// new spelling here would make saved choices read as stable.
QString rawValue(UpdateChannel channel) {
  return channel == UpdateChannel::beta ? QStringLiteral("beta") : QStringLiteral("stable");
}

UpdateManager::UpdateManager(std::unique_ptr<SoftwareUpdater> updater, std::shared_ptr<QSettings> settings,
                             QObject* parent)
    : QObject(parent), updater_(std::move(updater)), settings_(std::move(settings)), log_(Logging::logger("Update Manager")) {
  // Without a store from the caller, the application's default settings are used.
  if (!settings_) settings_ = std::make_shared<QSettings>();
  // The match is exact: a missing value, or one such as "Beta", gives stable.
  channel_ = settings_->value(kChannelKey).toString() == QStringLiteral("beta") ? UpdateChannel::beta
                                                                               : UpdateChannel::stable;
  // Connections with this object as context end with it, but the callback handed to the updater
  // does not, so it checks a guarded pointer and answers with an empty set once the manager is
  // gone.
  QPointer<UpdateManager> self(this);
  updater_->setAllowedChannels([self] { return self ? self->allowedChannels() : QSet<QString>{}; });
  connect(updater_.get(), &SoftwareUpdater::canCheckForUpdatesChanged, this,
          [this] { setCanCheckForUpdates(updater_->canCheckForUpdates()); });
  connect(updater_.get(), &SoftwareUpdater::lastUpdateCheckDateChanged, this,
          [this] { setLastUpdateCheckDate(updater_->lastUpdateCheckDate()); });
  // The outcomes are handled in their own main-thread turn, one after the other.
  connect(updater_.get(), &SoftwareUpdater::validUpdateFound, this, [this](const UpdateItem& item) {
    // The fields are copied because the handler runs after the signal has returned, when the item
    // may no longer exist.
    const AvailableUpdate update{item.version, item.displayVersion, item.releaseNotesURL, item.isInformationOnly};
    QTimer::singleShot(0, this, [this, update] { handleUpdateFound(update); });
  });
  connect(updater_.get(), &SoftwareUpdater::noUpdateFound, this,
          [this] { QTimer::singleShot(0, this, &UpdateManager::handleNoUpdateFound); });
  connect(updater_.get(), &SoftwareUpdater::updateCycleFinished, this,
          [this] { QTimer::singleShot(0, this, &UpdateManager::handleUpdateCycleFinished); });
  // Seeds the mirrors with the state the updater had before the connections existed.
  setCanCheckForUpdates(updater_->canCheckForUpdates());
  setLastUpdateCheckDate(updater_->lastUpdateCheckDate());
}

UpdateManager::~UpdateManager() = default;

tl::expected<void, QString> UpdateManager::start() { return updater_->start(); }

// Does nothing while the updater cannot check. The flag is raised and the previous result cleared
// before the updater is called, so the outcome, handled in a later turn, comes after both.
void UpdateManager::checkForUpdates() {
  if (!canCheckForUpdates_) return;
  log_->info("User initiated update check");
  setIsCheckingForUpdates(true);
  setAvailableUpdate(std::nullopt);
  updater_->checkForUpdates();
}

void UpdateManager::setChannel(UpdateChannel channel) {
  if (channel == channel_) return;
  channel_ = channel;
  // Stored before the cycle is reset, since allowedChannels reads the store and must already give
  // the new channel when the updater asks.
  settings_->setValue(kChannelKey, rawValue(channel));
  log_->info("Update channel changed to {}", rawValue(channel).toStdString());
  updater_->resetUpdateCycleAfterShortDelay();
  emit channelChanged();
}

bool UpdateManager::automaticChecksEnabled() const { return updater_->automaticallyChecksForUpdates(); }
void UpdateManager::setAutomaticChecksEnabled(bool enabled) { updater_->setAutomaticallyChecksForUpdates(enabled); }
bool UpdateManager::automaticDownloadsEnabled() const { return updater_->automaticallyDownloadsUpdates(); }
void UpdateManager::setAutomaticDownloadsEnabled(bool enabled) { updater_->setAutomaticallyDownloadsUpdates(enabled); }

QSet<QString> UpdateManager::allowedChannels() const {
  if (settings_->value(kChannelKey).toString() == QStringLiteral("beta")) return {QStringLiteral("beta")};
  return {};
}

void UpdateManager::setCanCheckForUpdates(bool value) {
  if (canCheckForUpdates_ == value) return;
  canCheckForUpdates_ = value;
  emit canCheckForUpdatesChanged();
}

void UpdateManager::setLastUpdateCheckDate(std::optional<QDateTime> value) {
  if (lastUpdateCheckDate_ == value) return;
  lastUpdateCheckDate_ = std::move(value);
  emit lastUpdateCheckDateChanged();
}

void UpdateManager::setIsCheckingForUpdates(bool value) {
  if (isCheckingForUpdates_ == value) return;
  isCheckingForUpdates_ = value;
  emit isCheckingForUpdatesChanged();
}

// Unlike the other setters this one has no equality test, so availableUpdateChanged is emitted
// even when nothing replaces nothing.
void UpdateManager::setAvailableUpdate(std::optional<AvailableUpdate> value) {
  availableUpdate_ = std::move(value);
  emit availableUpdateChanged();
}

void UpdateManager::handleUpdateFound(const AvailableUpdate& update) {
  log_->info("Update available: {} ({})", update.displayVersion.toStdString(), update.version.toStdString());
  // The update is recorded before the flag drops, so a listener to the flag's change already sees
  // the result.
  setAvailableUpdate(update);
  setIsCheckingForUpdates(false);
}

void UpdateManager::handleNoUpdateFound() {
  log_->info("No update available");
  setAvailableUpdate(std::nullopt);
  setIsCheckingForUpdates(false);
}

// Also lowers the flag for a cycle that reported neither outcome, and leaves the available update
// as it is. After a reported outcome the flag is already down and no second signal is sent.
void UpdateManager::handleUpdateCycleFinished() {
  setIsCheckingForUpdates(false);
  setLastUpdateCheckDate(updater_->lastUpdateCheckDate());
}

}  // namespace quorvel

#include "moc_UpdateManager.cpp"
