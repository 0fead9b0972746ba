#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

enum class AudioSampleType { int16, int32, float32 };

// Linear PCM layout of a buffer: sample type, rate, channel count and whether
// the channels are interleaved in one block or stored as separate planes.
struct AudioFormat {
  AudioSampleType sampleType = AudioSampleType::float32;
  double sampleRate = 16000;
  std::uint32_t channelCount = 1;
  bool interleaved = true;

  // Only formats every part of the capture chain can handle: a rate above 0
  // and up to 1 MHz, 1 to 64 channels.
  static std::optional<AudioFormat> make(AudioSampleType type, double sampleRate, std::uint32_t channelCount,
                                         bool interleaved = true);
  // The layout a capture asks for: bit depth 16 or 32 integer, or 32 float.
  static std::optional<AudioSampleType> sampleTypeFor(int bitDepth, bool isFloat);

  std::size_t bytesPerSample() const;
  std::size_t bytesPerFrame() const { return bytesPerSample() * channelCount; }
  std::string description() const;

  bool operator==(const AudioFormat&) const = default;
};

}  // namespace quorvel
