#pragma once

#include "AudioUtility/AudioInputFinder.h"
#include "Data/AudioDeviceWatching.h"

#include <memory>

namespace quorvel {

// The application's device watch: the audio input finder, which starts its first refresh
// when made and follows the audio server's device events.
class AudioInputFinderWatcher : public AudioDeviceWatching {
  Q_OBJECT

 public:
  explicit AudioInputFinderWatcher(std::unique_ptr<AudioInputFinder> finder, QObject* parent = nullptr);

  std::vector<AudioDeviceDescriptor> devices() const override { return finder_->devices(); }
  bool listed() const override { return finder_->listed(); }
  bool audioServerReachable() const override { return finder_->serverReachable(); }
  AudioInputFinder& finder() { return *finder_; }

 private:
  std::unique_ptr<AudioInputFinder> finder_;
};

}  // namespace quorvel
