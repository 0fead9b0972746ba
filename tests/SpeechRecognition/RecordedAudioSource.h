#pragma once

#include "SpeechRecognition/SpeechAudioSource.h"

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

// How a recorded input ends.
enum class AudioEnding { finish, stopPayload, failure, never };

// What the recogniser did with its sources; shared with the test.
struct AudioSourceLog {
  std::atomic<int> created{0};
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<bool> lastShared{false};

  // How many buffers of the last started run the recogniser has not read yet.
  std::size_t unread() const {
    std::lock_guard lock(mutex);
    const auto stream = lastStream.lock();
    return stream ? stream->size() : std::numeric_limits<std::size_t>::max();
  }
  mutable std::mutex mutex;
  std::weak_ptr<SpeechAudioStream> lastStream;
};

// When the sample at an index was captured (seconds since 1970).
using CaptureClock = std::function<double(std::size_t sample)>;

// Feeds recorded samples in 100 ms buffers, as a device input would, then ends as told.
// Buffers carry the capture time `capturedAt` gives, or none.
class RecordedAudioSource : public SpeechAudioSource {
 public:
  RecordedAudioSource(std::vector<int16_t> samples, AudioEnding ending, std::shared_ptr<AudioSourceLog> log,
                      std::optional<SpeechRecognizerError> openFailure = std::nullopt, CaptureClock capturedAt = {});
  ~RecordedAudioSource() override;

  boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>> start() override;
  void stop() override;

 private:
  std::vector<int16_t> samples_;
  AudioEnding ending_;
  std::shared_ptr<AudioSourceLog> log_;
  std::optional<SpeechRecognizerError> openFailure_;
  CaptureClock capturedAt_;
  std::shared_ptr<SpeechAudioStream> stream_;
};

struct RecordedInput {
  RecordedInput(std::vector<int16_t> samples, AudioEnding ending = AudioEnding::finish,
                std::optional<SpeechRecognizerError> openFailure = std::nullopt)
      : samples(std::move(samples)), ending(ending), openFailure(std::move(openFailure)) {}
  std::vector<int16_t> samples;
  AudioEnding ending;
  std::optional<SpeechRecognizerError> openFailure;
  CaptureClock capturedAt{};
};

// A factory that gives every run the same recording.
SpeechAudioSourceFactory recordedInputs(RecordedInput input, std::shared_ptr<AudioSourceLog> log);

}  // namespace quorvel::test
