/*
 * Passes the finder's signals on as the watch's own. The signals are connected before monitoring
 * starts, so a change reported during the start is passed on too.
 */
#include "Data/AudioInputFinderWatcher.h"

namespace quorvel {

AudioInputFinderWatcher::AudioInputFinderWatcher(std::unique_ptr<AudioInputFinder> finder, QObject* parent)
    : AudioDeviceWatching(parent), finder_(std::move(finder)) {
  connect(finder_.get(), &AudioInputFinder::devicesChanged, this, &AudioDeviceWatching::devicesChanged);
  connect(finder_.get(), &AudioInputFinder::serverReachabilityChanged, this,
          &AudioDeviceWatching::audioServerReachabilityChanged);
  finder_->startMonitoringDevices();
}

}  // namespace quorvel

#include "moc_AudioInputFinderWatcher.cpp"
