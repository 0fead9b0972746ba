#pragma once

#include "AudioUtility/AudioCaptureHub.h"
#include "AudioUtility/AudioLevelMeasurement.h"
#include "CommonHelpers/Actor.h"

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quorvel {

// Meters one input channel of one device through the shared capture hub (no
// second capture) and reports to a callback on the main thread at most ten
// times a second, one report at a time.
class AudioLevelMeter : public Actor, public std::enable_shared_from_this<AudioLevelMeter> {
 public:
  using LevelUpdate = std::function<void(const LevelSnapshot&)>;

  static std::shared_ptr<AudioLevelMeter> create(QString deviceIdentifier, std::int64_t channelIndex);
  static std::shared_ptr<AudioLevelMeter> create(QString deviceIdentifier, std::int64_t channelIndex,
                                                 std::shared_ptr<AudioCaptureHub> hub, ActorRuntime& runtime);
  ~AudioLevelMeter() override;

  // Starts (or restarts) metering; failures are logged, never reported.
  void startMonitoring(LevelUpdate onLevelUpdate);
  // Stops metering, leaves the hub, clears the state and drops the callback;
  // `done` (optional) runs on the meter's strand afterwards.
  void stopMonitoring(std::function<void()> done = {});

  const QString& deviceIdentifier() const { return deviceIdentifier_; }
  std::int64_t channelIndex() const { return channelIndex_; }

 private:
  AudioLevelMeter(QString deviceIdentifier, std::int64_t channelIndex, std::shared_ptr<AudioCaptureHub> hub,
                  ActorRuntime& runtime);
  void stopOnStrand();
  void readNext(std::uint64_t generation);

  QString deviceIdentifier_;
  std::int64_t channelIndex_;
  std::shared_ptr<AudioCaptureHub> hub_;
  std::shared_ptr<spdlog::logger> log_;
  // Strand state:
  std::unique_ptr<AudioSubscription> subscription_;
  AudioLevelMeasurement measurement_;
  LevelUpdate onLevelUpdate_;
  std::uint64_t generation_ = 0;  // bumped by every start and stop; late completions see a newer one
};

}  // namespace quorvel
