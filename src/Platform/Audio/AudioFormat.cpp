/*
 * Validates audio formats and maps bit depths to sample types, sample types to byte sizes, and a
 * format to readable text.
 */
#include "Platform/Audio/AudioFormat.h"

#include <fmt/format.h>

namespace quorvel {

std::optional<AudioFormat> AudioFormat::make(AudioSampleType type, double sampleRate, std::uint32_t channelCount,
                                             bool interleaved) {
  // The rate check is a negated range so that NaN, which fails both comparisons, is refused too.
  // The limits themselves, 1,000,000 Hz and 64 channels, are accepted.
  if (!(sampleRate > 0 && sampleRate <= 1'000'000) || channelCount == 0 || channelCount > 64) return std::nullopt;
  return AudioFormat{type, sampleRate, channelCount, interleaved};
}

std::optional<AudioSampleType> AudioFormat::sampleTypeFor(int bitDepth, bool isFloat) {
  // Only 32-bit floats have a sample type; a 64-bit float gives nothing, as does a 24-bit integer
  // below.
  if (isFloat) return bitDepth == 32 ? std::optional(AudioSampleType::float32) : std::nullopt;
  if (bitDepth == 16) return AudioSampleType::int16;
  if (bitDepth == 32) return AudioSampleType::int32;
  return std::nullopt;
}

std::size_t AudioFormat::bytesPerSample() const {
  // Counts one channel only: a stereo int16 frame takes 2 × 2 = 4 bytes.
  return sampleType == AudioSampleType::int16 ? 2 : 4;
}

std::string AudioFormat::description() const {
  const char* type = sampleType == AudioSampleType::int16   ? "int16"
                     : sampleType == AudioSampleType::int32 ? "int32"
                                                            : "float32";
  return fmt::format("{} {} Hz {} ch {}", type, sampleRate, channelCount,
                     interleaved ? "interleaved" : "non-interleaved");
}

}  // namespace quorvel
