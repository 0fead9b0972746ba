/*
 * Copies a captured sample buffer into a PCM buffer of its own and hands that to the callback
 * given at construction. captureOutput chooses the format and makeBuffer checks sizes and copies;
 * a refused buffer never reaches the callback. The format cache is read and written without a
 * lock, so calls on one delegate must not overlap.
 */
#include "AudioUtility/AudioInputDelegate.h"

#include "Logging/Logging.h"

#include <cstring>
#include <limits>

namespace quorvel {

AudioInputDelegate::AudioInputDelegate(std::function<void(AudioPcmBuffer)> onBuffer)
    : log_(Logging::logger("Audio Input Delegate")), onBuffer_(std::move(onBuffer)) {}

std::optional<AudioPcmBuffer> AudioInputDelegate::makeBuffer(const CaptureSampleBuffer& sampleBuffer,
                                                             std::optional<AudioFormat> format, spdlog::logger& log) {
  // An unknown layout is never guessed at: the buffer is skipped.
  if (!format) format = sampleBuffer.format;
  if (!format || !format->interleaved || format->channelCount != sampleBuffer.connectionChannelCount) {
    log.error("Unable to create AVAudioPCMBuffer from CMSampleBuffer");
    return std::nullopt;
  }
  const std::size_t frameBytes = format->bytesPerFrame();
  // Whole frames only: with 4-byte frames, 4096 bytes make 1024 frames and 4098 bytes are refused.
  // The range check has to come before the narrowing cast below.
  if (!sampleBuffer.data || sampleBuffer.byteCount % frameBytes != 0 ||
      sampleBuffer.byteCount / frameBytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    log.error("Captured buffer of {} bytes is not a whole number of frames of {}", sampleBuffer.byteCount,
              format->description());
    return std::nullopt;
  }
  const auto frames = static_cast<std::uint32_t>(sampleBuffer.byteCount / frameBytes);
  auto buffer = AudioPcmBuffer::make(*format, frames);
  if (!buffer) return std::nullopt;
  buffer->setFrameLength(frames);
  buffer->setCaptureTime(sampleBuffer.captureTime);
  // One copy takes all channels, because the check above let only interleaved data through.
  std::memcpy(buffer->mutablePlaneData(0), sampleBuffer.data, sampleBuffer.byteCount);
  return buffer;
}

void AudioInputDelegate::captureOutput(const CaptureSampleBuffer& sampleBuffer) {
  const std::uint32_t channels = sampleBuffer.connectionChannelCount;
  std::optional<AudioPcmBuffer> buffer;
  // A sample buffer without a format never equals the cached one, so it takes the other branch and
  // is refused there.
  if (cachedFormat_ && cachedChannelCount_ == channels && sampleBuffer.format == cachedFormat_) {
    buffer = makeBuffer(sampleBuffer, cachedFormat_, *log_);
  } else {
    buffer = makeBuffer(sampleBuffer, std::nullopt, *log_);
    if (buffer) {
      cachedFormat_ = buffer->format();
      cachedChannelCount_ = channels;
    }
  }
  if (buffer) {
    onBuffer_(std::move(*buffer));
  } else {
    log_->error("Unable to convert CMSampleBuffer to AVAudioPCMBuffer");
  }
}

}  // namespace quorvel
