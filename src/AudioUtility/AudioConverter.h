#pragma once

#include "AudioUtility/AudioPcmBufferConvertError.h"
#include "Platform/Audio/AudioPcmBuffer.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace quorvel {

// Converts buffers of one format to another, picking channels by a channel
// map (output channel i takes input channel map[i]; no downmix) and
// resampling with libsoxr. Keeps its resampling state between buffers, so
// one converter serves a whole stream. Used by one caller at a time.
class AudioConverter {
 public:
  static std::unique_ptr<AudioConverter> make(const AudioFormat& from, const AudioFormat& to,
                                              std::vector<std::uint32_t> channelMap);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  const AudioFormat& inputFormat() const { return from_; }
  const AudioFormat& outputFormat() const { return to_; }
  const std::vector<std::uint32_t>& channelMap() const { return channelMap_; }

  // Converts all of `source` into `output` (whose frame length and capture time it sets).
  // failedConvert when the buffers do not fit this converter.
  tl::expected<void, AudioPcmBufferConvertError> run(const AudioPcmBuffer& source, AudioPcmBuffer& output);

 private:
  AudioConverter(const AudioFormat& from, const AudioFormat& to, std::vector<std::uint32_t> channelMap);

  AudioFormat from_;
  AudioFormat to_;
  std::vector<std::uint32_t> channelMap_;
  soxr* resampler_ = nullptr;  // absent when the rates are equal
  std::vector<float> picked_;
  std::vector<float> resampled_;
  double givenSeconds_ = 0;  // of input, since the converter was made
  double producedSeconds_ = 0;
};

struct ConvertedBuffer {
  AudioPcmBuffer buffer;
  std::shared_ptr<AudioConverter> converter;  // the converter that produced it
};

// Output capacity for `frames` frames going from one rate to another (rounded
// up); nullopt beyond 32-bit frame counts.
std::optional<std::uint32_t> convertedCapacity(std::uint32_t frames, double fromRate, double toRate);

// Converts `source` to `target`, picking channels by `channelMap`. Reuses
// `converter` when it still works for this buffer, else makes a new one.
tl::expected<ConvertedBuffer, AudioPcmBufferConvertError> convertPcmBuffer(
    const AudioPcmBuffer& source, const AudioFormat& target, const std::vector<std::uint32_t>& channelMap,
    std::shared_ptr<AudioConverter> converter);

}  // namespace quorvel
