/*
 * Supplies the level meter starter, which creates a meter per call and returns the function that
 * stops it.
 */
#include "UI/Channels/ChannelViewsServices.h"

#include "AudioUtility/AudioLevelMeter.h"

namespace quorvel {

LevelMeterStarter ChannelViewsServices::audioCaptureMeters() {
  return [](const QString& deviceIdentifier, std::int64_t channelIndex,
            std::function<void(const LevelSnapshot&)> onLevel) -> std::function<void()> {
    auto meter = AudioLevelMeter::create(deviceIdentifier, channelIndex);
    meter->startMonitoring(std::move(onLevel));
    // The meter keeps itself alive until its stop has run.
    return [meter]() mutable {
      // Empty after the first call, so calling the same function object again does nothing.
      if (!meter) return;
      auto stopping = std::move(meter);
      stopping->stopMonitoring([stopping] {});
    };
  };
}

}  // namespace quorvel
