/*
 * Converts PCM buffers in three steps: pick the mapped channels into one interleaved float block,
 * resample that block if the rates differ, then write it in the target's sample type and layout.
 * convertPcmBuffer is the entry point for a stream: it sizes the output, tries the converter kept
 * from the previous buffer and makes a new one when that does not fit. The converter must be
 * handed back with the next buffer, because the resampler holds samples between calls and the
 * running totals behind the capture times live in it.
 */
#include "AudioUtility/AudioConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

// Stores one float sample as the target type. The destination is a byte pointer, so memcpy is used
// to avoid relying on its alignment.
void writeSample(std::byte* p, AudioSampleType type, float value) {
  switch (type) {
    case AudioSampleType::float32:
      std::memcpy(p, &value, 4);
      return;
    case AudioSampleType::int16: {
      const float scaled = std::nearbyint(std::clamp(value, -1.0f, 1.0f) * 32768.0f);
      // The second clamp is for full scale: 1.0 becomes 32768, one more than int16 holds, and is
      // stored as 32767, while -1.0 gives -32768 and 0.5 gives 16384.
      const auto v = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
      std::memcpy(p, &v, 2);
      return;
    }
    case AudioSampleType::int32: {
      // Computed in double because float cannot represent 2147483647: it would round up to
      // 2147483648, and the cast would overflow.
      const double scaled = std::nearbyint(std::clamp(static_cast<double>(value), -1.0, 1.0) * 2147483648.0);
      const auto v = static_cast<std::int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
      std::memcpy(p, &v, 4);
      return;
    }
  }
}

}  // namespace

// Rounds up so that a fractional frame still has room: 480 frames from 44100 to 48000 Hz come to
// 522.4, so the capacity is 523.
std::optional<std::uint32_t> convertedCapacity(std::uint32_t frames, double fromRate, double toRate) {
  // Written as negated comparisons so that a NaN rate is refused along with zero and negative
  // ones.
  if (!(fromRate > 0) || !(toRate > 0)) return std::nullopt;
  const double capacity = std::ceil(static_cast<double>(frames) * (toRate / fromRate));
  if (!(capacity <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))) return std::nullopt;
  return static_cast<std::uint32_t>(capacity);
}

AudioConverter::AudioConverter(const AudioFormat& from, const AudioFormat& to, std::vector<std::uint32_t> channelMap)
    : from_(from), to_(to), channelMap_(std::move(channelMap)) {}

AudioConverter::~AudioConverter() {
  if (resampler_) soxr_delete(resampler_);
}

// Returns null unless the map names exactly one existing input channel for each output channel and
// both rates are positive. With 2 input channels and 1 output channel, {1} is accepted, while {2}
// and {0, 1} are not.
std::unique_ptr<AudioConverter> AudioConverter::make(const AudioFormat& from, const AudioFormat& to,
                                                     std::vector<std::uint32_t> channelMap) {
  if (channelMap.size() != to.channelCount || to.channelCount == 0) return nullptr;
  for (auto channel : channelMap) {
    if (channel >= from.channelCount) return nullptr;
  }
  if (!(from.sampleRate > 0) || !(to.sampleRate > 0)) return nullptr;
  std::unique_ptr<AudioConverter> converter(new AudioConverter(from, to, std::move(channelMap)));
  if (from.sampleRate != to.sampleRate) {
    soxr_error_t error = nullptr;
    // The resampler sees the picked block, not the source: interleaved floats with the output's
    // channel count, whatever the input's type or layout.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    converter->resampler_ = soxr_create(from.sampleRate, to.sampleRate, to.channelCount, &error, &io, &quality, nullptr);
    if (error || !converter->resampler_) return nullptr;
  }
  return converter;
}

// Fails before touching the resampler when the buffers do not match the converter's formats, which
// convertPcmBuffer relies on to notice a changed source format.
tl::expected<void, AudioPcmBufferConvertError> AudioConverter::run(const AudioPcmBuffer& source,
                                                                   AudioPcmBuffer& output) {
  const std::uint32_t frames = source.frameLength();
  if (frames == 0) return tl::unexpected(AudioPcmBufferConvertError::noDataToConvert);
  if (!(source.format() == from_) || !(output.format() == to_) || !source.planeData(0))
    return tl::unexpected(AudioPcmBufferConvertError::failedConvert);

  const std::uint32_t outChannels = to_.channelCount;
  picked_.resize(static_cast<std::size_t>(frames) * outChannels);
  // Pick the mapped channels into one interleaved float block.
  if (from_.sampleType == AudioSampleType::int16 && from_.interleaved) {
    const auto* in = reinterpret_cast<const std::int16_t*>(source.planeData(0));
    const std::uint32_t inChannels = from_.channelCount;
    for (std::uint32_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < outChannels; ++c) {
        // Maps -32768 to -1.0 and 16384 to 0.5, the same scale writeSample uses on the way out.
        picked_[f * outChannels + c] = static_cast<float>(in[f * inChannels + channelMap_[c]]) * (1.0f / 32768.0f);
      }
    }
  } else if (from_.sampleType == AudioSampleType::float32 && from_.interleaved) {
    const auto* in = reinterpret_cast<const float*>(source.planeData(0));
    const std::uint32_t inChannels = from_.channelCount;
    for (std::uint32_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < outChannels; ++c) picked_[f * outChannels + c] = in[f * inChannels + channelMap_[c]];
    }
  } else {
    // The general path, for planar input and the remaining sample type, reading sample by sample.
    for (std::uint32_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < outChannels; ++c) picked_[f * outChannels + c] = source.sampleAsFloat(f, channelMap_[c]);
    }
  }

  const float* result = picked_.data();
  std::size_t produced = frames;
  if (resampler_) {
    resampled_.resize(static_cast<std::size_t>(output.frameCapacity()) * outChannels);
    std::size_t consumed = 0;
    produced = 0;
    if (soxr_process(resampler_, picked_.data(), frames, &consumed, resampled_.data(), output.frameCapacity(),
                     &produced)) {
      return tl::unexpected(AudioPcmBufferConvertError::conversionFailed);
    }
    // Input left over would be lost, since the next call starts with a new source buffer.
    if (consumed != frames) return tl::unexpected(AudioPcmBufferConvertError::failedConvert);
    result = resampled_.data();
  }
  if (produced > output.frameCapacity()) return tl::unexpected(AudioPcmBufferConvertError::failedConvert);
  // May be zero while the resampler is still filling; that counts as success, and the caller has
  // to check the length.
  output.setFrameLength(static_cast<std::uint32_t>(produced));
  // What the resampler still holds was captured last: the output ends that long before the input.
  givenSeconds_ += frames / from_.sampleRate;
  producedSeconds_ += static_cast<double>(produced) / to_.sampleRate;
  if (const auto captured = source.captureTime()) {
    // Offset of the output's first frame from the source's capture time: input duration, minus
    // what is held back, minus output duration. If a first 10 ms buffer yields 6.25 ms, 3.75 ms
    // are held and the offset is 10 - 3.75 - 6.25 = 0. If the next 10 ms yield 10 ms, it is 10 -
    // 3.75 - 10 = -3.75 ms, as the output opens with held samples. Without a resampler it stays 0.
    const std::chrono::duration<double> begins(frames / from_.sampleRate - (givenSeconds_ - producedSeconds_) -
                                               static_cast<double>(produced) / to_.sampleRate);
    output.setCaptureTime(*captured + std::chrono::duration_cast<AudioPcmBuffer::Clock::duration>(begins));
  } else {
    output.setCaptureTime(std::nullopt);
  }

  // Write in the target's sample type and layout.
  const std::size_t bps = to_.bytesPerSample();
  // One planar channel is laid out just like interleaved data, so floats can be copied in one
  // block.
  if (to_.sampleType == AudioSampleType::float32 && (to_.interleaved || outChannels == 1)) {
    std::memcpy(output.mutablePlaneData(0), result, produced * outChannels * sizeof(float));
  } else if (to_.interleaved || outChannels == 1) {
    std::byte* out = output.mutablePlaneData(0);
    for (std::size_t i = 0; i < produced * outChannels; ++i) writeSample(out + i * bps, to_.sampleType, result[i]);
  } else {
    // Planar target: pulls the interleaved block apart, one plane per channel.
    for (std::uint32_t c = 0; c < outChannels; ++c) {
      std::byte* out = output.mutablePlaneData(c);
      for (std::size_t f = 0; f < produced; ++f) writeSample(out + f * bps, to_.sampleType, result[f * outChannels + c]);
    }
  }
  return {};
}

tl::expected<ConvertedBuffer, AudioPcmBufferConvertError> convertPcmBuffer(
    const AudioPcmBuffer& source, const AudioFormat& target, const std::vector<std::uint32_t>& channelMap,
    std::shared_ptr<AudioConverter> converter) {
  if (source.frameLength() == 0) return tl::unexpected(AudioPcmBufferConvertError::noDataToConvert);
  const auto capacity = convertedCapacity(source.frameLength(), source.format().sampleRate, target.sampleRate);
  if (!capacity || *capacity == 0) return tl::unexpected(AudioPcmBufferConvertError::failedCreatingNewBuffer);
  auto output = AudioPcmBuffer::make(target, *capacity);
  if (!output) return tl::unexpected(AudioPcmBufferConvertError::failedCreatingNewBuffer);

  // Target and channel map are compared here, while the source format is checked inside run. Any
  // mismatch or failure leads to a fresh converter, which starts without the samples the old
  // resampler still held.
  if (!converter || !(converter->outputFormat() == target) || converter->channelMap() != channelMap ||
      !converter->run(source, *output)) {
    converter = AudioConverter::make(source.format(), target, channelMap);
    if (!converter) return tl::unexpected(AudioPcmBufferConvertError::noConverter);
    // Writes into the same output buffer; its capacity depends only on the source and target, not
    // on the converter.
    if (auto ran = converter->run(source, *output); !ran) return tl::unexpected(ran.error());
  }
  return ConvertedBuffer{std::move(*output), std::move(converter)};
}

}  // namespace quorvel
