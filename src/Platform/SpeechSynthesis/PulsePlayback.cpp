/*
 * Sends mono samples to a PulseAudio stream in short chunks, so that progress reports and stop
 * requests fit between blocking writes. play() lets open() reuse or replace the stream, writes the
 * chunks and then drains. A failed write or drain closes the stream, and the null stream_ makes
 * the next play() connect again.
 */
#include "Platform/SpeechSynthesis/PulsePlayback.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

constexpr int kChunkMs = 50;

SpeechSynthesisError audioError(const char* step, int code) {
  return {SpeechSynthesisError::Kind::audioOutputFailed,
          QStringLiteral("%1: %2").arg(QString::fromUtf8(step), QString::fromUtf8(pa_strerror(code)))};
}

}  // namespace

PulsePlayback::PulsePlayback(QString applicationName, std::optional<QString> sinkName)
    : applicationName_(std::move(applicationName)), sinkName_(std::move(sinkName)) {}

PulsePlayback::~PulsePlayback() { close(); }

void PulsePlayback::close() {
  // Clearing both fields makes a repeated close harmless and keeps open() from matching a stale
  // rate.
  if (stream_) pa_simple_free(stream_);
  stream_ = nullptr;
  streamRate_ = 0;
}

tl::expected<void, SpeechSynthesisError> PulsePlayback::open(int sampleRate) {
  // A stream's rate is fixed when it is created, so another rate needs a new stream.
  if (stream_ && streamRate_ == sampleRate) return {};
  close();
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16NE;
  spec.rate = static_cast<std::uint32_t>(sampleRate);
  spec.channels = 1;
  const QByteArray name = applicationName_.toUtf8();
  // Held in a local because the connect call reads through its pointer; a null pointer is passed
  // instead when no sink is named.
  const QByteArray sink = sinkName_.value_or(QString()).toUtf8();
  int error = 0;
  stream_ = pa_simple_new(nullptr, name.constData(), PA_STREAM_PLAYBACK, sinkName_ ? sink.constData() : nullptr,
                          "Spoken output", &spec, nullptr, nullptr, &error);
  if (!stream_) return tl::unexpected(audioError("connect", error));
  streamRate_ = sampleRate;
  return {};
}

tl::expected<void, SpeechSynthesisError> PulsePlayback::play(std::span<const std::int16_t> samples, int sampleRate,
                                                             const std::function<void(int)>& progress,
                                                             const std::function<bool()>& shouldStop) {
  if (sampleRate <= 0) return tl::unexpected(SpeechSynthesisError{SpeechSynthesisError::Kind::audioOutputFailed,
                                                                  QStringLiteral("no sample rate")});
  if (auto opened = open(sampleRate); !opened) return opened;
  // At 22050 Hz this is 1102 samples, the fraction being dropped.
  const std::size_t chunk = static_cast<std::size_t>(sampleRate) * kChunkMs / 1000;
  int error = 0;
  for (std::size_t written = 0; written < samples.size();) {
    if (shouldStop && shouldStop()) {
      // Discards audio still buffered. The early stop counts as success, so the caller must check
      // for it itself.
      pa_simple_flush(stream_, &error);
      return {};
    }
    const std::size_t count = std::min(chunk, samples.size() - written);
    // Counts to the end of the chunk about to be written: at 22050 Hz the first two calls report
    // 49 and 99 ms.
    if (progress) progress(static_cast<int>((written + count) * 1000 / static_cast<std::size_t>(sampleRate)));
    if (pa_simple_write(stream_, samples.data() + written, count * sizeof(std::int16_t), &error) < 0) {
      close();
      return tl::unexpected(audioError("write", error));
    }
    written += count;
  }
  if (progress) progress(std::numeric_limits<int>::max());  // whatever is left, e.g. a final marker
  // Blocks until the buffered audio has been played.
  if (pa_simple_drain(stream_, &error) < 0) {
    close();
    return tl::unexpected(audioError("drain", error));
  }
  return {};
}

}  // namespace quorvel
