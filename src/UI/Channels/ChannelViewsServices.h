#pragma once

#include "AudioUtility/AudioLevelMeasurement.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

class AudioDeviceWatching;
class DiscoveredServicesSource;
class SharingLookup;

// Starts metering one input of one device; the level callback runs on the main thread.
// Returns the operation that stops it (safe to call once, at any time).
using LevelMeterStarter = std::function<std::function<void()>(
    const QString& deviceIdentifier, std::int64_t channelIndex, std::function<void(const LevelSnapshot&)> onLevel)>;

// The application-wide sources the channel and group views read besides the data controller.
// Every pointer may be null: no devices, no discovered machines, no network look-ups.
struct ChannelViewsServices {
  AudioDeviceWatching* devices = nullptr;
  DiscoveredServicesSource* discovery = nullptr;
  SharingLookup* lookup = nullptr;
  // The user-defaults store ("last-selected-audio-device"); none: the default QSettings.
  std::shared_ptr<QSettings> settings;
  // None: the shared capture's level meter.
  LevelMeterStarter meters;

  // The meter of the shared audio capture.
  static LevelMeterStarter audioCaptureMeters();
};

}  // namespace quorvel
