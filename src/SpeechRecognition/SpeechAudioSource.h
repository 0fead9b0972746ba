#pragma once

#include "CommonHelpers/BoundedStream.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"
#include "SpeechRecognition/SpeechRecognizerError.h"

#include <tl/expected.hpp>

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quorvel {

// Audio as the recognisers take it: 16 kHz, one channel (the configured input
// channel of the device), signed 16-bit samples.
inline constexpr int kSpeechSampleRate = 16000;

struct SpeechAudioBuffer {
  std::vector<int16_t> samples;
  // When its first sample was captured, in seconds since 1970; 0: not known (taken as
  // the moment it reaches the recogniser, less its length).
  double captureTime = 0;
};
// The input asks its consumer to stop (device gone, capture failed).
struct SpeechAudioStop {};

using SpeechAudioPayload = std::variant<SpeechAudioBuffer, SpeechAudioStop>;
// Ends normally when the audio ends, with an error when the capture fails.
using SpeechAudioStream = BoundedStream<SpeechAudioPayload, SpeechRecognizerError>;

// One device input (device and channel) feeding one recognition run.
class SpeechAudioSource {
 public:
  virtual ~SpeechAudioSource() = default;
  // Opens the input; fails with noDevice, audioServerUnreachable or audioInputFailed and then
  // leaves nothing running.
  virtual boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>> start() = 0;
  // Ends the capture and finishes the stream; may be called any number of times.
  virtual void stop() = 0;
};

// Makes the audio source of one run. `shared`: the run may share the device's
// capture with other consumers (the in-process engine); otherwise it captures alone.
using SpeechAudioSourceFactory =
    std::function<std::unique_ptr<SpeechAudioSource>(const SpeechRecognizerConfiguration& configuration, bool shared)>;

}  // namespace quorvel
