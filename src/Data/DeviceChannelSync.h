#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "CommonHelpers/ClockTimer.h"
#include "Data/AudioDeviceWatching.h"
#include "Data/DeviceChannelIndex.h"
#include "Data/UnavailableDeviceChannel.h"
#include "Model/CommunicationItem.h"
#include "Model/SessionConfiguration.h"

#include <QList>
#include <QObject>

#include <spdlog/logger.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Keeps the local channels of the active configuration on their audio devices: once a change
// of the device list has settled, re-links the channels of the devices that came, went or
// changed (in one write) and tells which channels' devices are missing. Main thread only.
class DeviceChannelSync {
 public:
  struct Hooks {
    std::function<const SessionConfiguration&()> configuration;
    std::function<void(QList<CommunicationItem>)> write;
    std::function<const QList<UnavailableDeviceChannel>&()> unavailable;
    std::function<void(QList<UnavailableDeviceChannel>)> setUnavailable;
    // While it says yes a change is not handled: the channels stop anyway.
    std::function<bool()> quitRequested;
  };

  DeviceChannelSync(QObject* context, AudioDeviceWatching* watch, MainThreadClock& clock,
                    std::chrono::milliseconds settle, std::shared_ptr<spdlog::logger> log, Hooks hooks);

  // Follows the watch's changes from now on (once however often it is called) and handles its
  // present list when it has been read.
  void follow();
  // Re-links the channels for the given devices (or the watch's current ones) at once.
  void update(const std::optional<std::vector<AudioDeviceDescriptor>>& list);

 private:
  void schedule(std::vector<AudioDeviceDescriptor> devices);
  void handlePending();

  QObject* context_;
  AudioDeviceWatching* watch_;
  std::shared_ptr<spdlog::logger> log_;
  Hooks hooks_;
  bool following_ = false;
  bool skipFirstAnalytics_ = true;
  std::optional<std::vector<AudioDeviceDescriptor>> pending_;
  ClockTimer settle_;
  DeviceChannelIndex index_;
};

}  // namespace quorvel
