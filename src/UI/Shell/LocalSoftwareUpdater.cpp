#include "UI/Shell/LocalSoftwareUpdater.h"

#include <QTimer>

namespace quorvel {

LocalSoftwareUpdater::LocalSoftwareUpdater(std::shared_ptr<QSettings> settings, QObject* parent)
    : SoftwareUpdater(parent), settings_(std::move(settings)) {}

tl::expected<void, QString> LocalSoftwareUpdater::start() { return {}; }

// Without a feed there is nothing to check.
bool LocalSoftwareUpdater::canCheckForUpdates() const { return false; }

bool LocalSoftwareUpdater::automaticallyChecksForUpdates() const {
  return settings_ && settings_->value(kAutomaticChecksKey, false).toBool();
}

void LocalSoftwareUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
  if (settings_) settings_->setValue(kAutomaticChecksKey, enabled);
}

bool LocalSoftwareUpdater::automaticallyDownloadsUpdates() const {
  return settings_ && settings_->value(kAutomaticDownloadsKey, false).toBool();
}

void LocalSoftwareUpdater::setAutomaticallyDownloadsUpdates(bool enabled) {
  if (settings_) settings_->setValue(kAutomaticDownloadsKey, enabled);
}

void LocalSoftwareUpdater::checkForUpdates() {
  // Never reached through the manager (it cannot check); answer plainly all the same.
  QTimer::singleShot(0, this, [this] {
    emit noUpdateFound();
    emit updateCycleFinished(QString());
  });
}

}  // namespace quorvel

#include "moc_LocalSoftwareUpdater.cpp"

// The interface's meta-object code compiles with its implementation, in the module's batch.
#include "moc_SoftwareUpdater.cpp"
