/*
 * Loads a stored flag at construction, then writes and announces each change.
 */
#include "UI/Helpers/IdleTimerManager.h"

#include "UI/Helpers/SettingsValues.h"

#include <QThread>

namespace quorvel {

IdleTimerManager::IdleTimerManager(QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  Q_ASSERT(QThread::currentThread() == thread());
  // A stored true passes through the setter and signals before anyone can connect, so listeners
  // must also read the current value.
  setPreventDeviceSleep(settingsBool(settings_.value(QLatin1String(kSettingsKey))));
}

void IdleTimerManager::setPreventDeviceSleep(bool prevent) {
  if (prevent == preventDeviceSleep_) return;
  preventDeviceSleep_ = prevent;
  settings_.setValue(QLatin1String(kSettingsKey), prevent);
  emit preventDeviceSleepChanged(prevent);
}

}  // namespace quorvel

#include "moc_IdleTimerManager.cpp"
