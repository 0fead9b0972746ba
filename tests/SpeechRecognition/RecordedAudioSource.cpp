/*
 * Plays a recording to a recogniser in place of a device. Each source the factory makes queues its
 * whole recording in start(), then applies the chosen ending, while the shared log counts starts
 * and stops for the test to compare.
 */
#include "RecordedAudioSource.h"

namespace quorvel::test {

RecordedAudioSource::RecordedAudioSource(std::vector<int16_t> samples, AudioEnding ending,
                                         std::shared_ptr<AudioSourceLog> log,
                                         std::optional<SpeechRecognizerError> openFailure, CaptureClock capturedAt)
    : samples_(std::move(samples)),
      ending_(ending),
      log_(std::move(log)),
      openFailure_(std::move(openFailure)),
      capturedAt_(std::move(capturedAt)) {
  ++log_->created;
}

RecordedAudioSource::~RecordedAudioSource() { stop(); }

boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>>
RecordedAudioSource::start() {
  // Leaves before the start is counted and with stream_ null, so a later stop() counts nothing and
  // the totals still match.
  if (openFailure_) co_return tl::unexpected(*openFailure_);
  ++log_->started;
  constexpr std::size_t kBuffer = kSpeechSampleRate / 10;
  const std::size_t buffers = (samples_.size() + kBuffer - 1) / kBuffer;
  // Nothing reads until start() returns, so everything must fit: 2.5 buffers of samples round up
  // to 3, plus one slot for a stop payload.
  stream_ = std::make_shared<SpeechAudioStream>(buffers + 1);
  for (std::size_t at = 0; at < samples_.size(); at += kBuffer) {
    const auto end = std::min(samples_.size(), at + kBuffer);
    stream_->push(SpeechAudioBuffer{std::vector<int16_t>(samples_.begin() + at, samples_.begin() + end),
                                    capturedAt_ ? capturedAt_(at) : 0.0});
  }
  {
    // Published only once filled, so unread() cannot give 0 before the audio is queued.
    std::lock_guard lock(log_->mutex);
    log_->lastStream = stream_;
  }
  switch (ending_) {
    case AudioEnding::finish: stream_->finish(); break;
    case AudioEnding::stopPayload: stream_->push(SpeechAudioStop{}); break;
    case AudioEnding::failure:
      stream_->finish(SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed,
                                                QStringLiteral("device went away")));
      break;
    case AudioEnding::never: break;
  }
  co_return stream_;
}

void RecordedAudioSource::stop() {
  // Null when never opened or already stopped, so the destructor does not count an explicit stop()
  // twice.
  if (!stream_) return;
  ++log_->stopped;
  stream_->finish();
  stream_.reset();
}

SpeechAudioSourceFactory recordedInputs(RecordedInput input, std::shared_ptr<AudioSourceLog> log) {
  return [input = std::move(input), log](const SpeechRecognizerConfiguration&, bool shared) {
    log->lastShared = shared;
    // Copies the recording, so later runs get it whole.
    return std::make_unique<RecordedAudioSource>(input.samples, input.ending, log, input.openFailure,
                                                 input.capturedAt);
  };
}

}  // namespace quorvel::test
