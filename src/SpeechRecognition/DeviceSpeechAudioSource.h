#pragma once

#include "SpeechRecognition/SpeechAudioSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class AudioConverter;
class AudioInput;
class AudioSubscription;
class SharedAudioInput;

// A recogniser's audio from one input channel of a capture device. Shared: a
// subscription to the capture hub, already converted by it. Not shared: the run's
// own capture of the device, whose buffers are reduced to the channel and
// converted here. Starting fails, before any capture, when the device is missing or
// has no input channel with the index.
class DeviceSpeechAudioSource : public SpeechAudioSource {
 public:
  DeviceSpeechAudioSource(QString deviceIdentifier, int channelIndex, bool shared);
  ~DeviceSpeechAudioSource() override;

  boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>> start() override;
  void stop() override;

  // The factory the programs give their recognisers.
  static SpeechAudioSourceFactory factory();
  // The input channel indexes of a connected capture device; nothing when it is not connected.
  static std::optional<std::vector<std::uint32_t>> connectedInputs(const QString& deviceIdentifier);

 private:
  struct Pump;

  QString deviceIdentifier_;
  int channelIndex_;
  bool shared_;
  std::shared_ptr<SharedAudioInput> sharedInput_;
  std::shared_ptr<AudioInput> ownInput_;
  std::shared_ptr<Pump> pump_;
};

}  // namespace quorvel
