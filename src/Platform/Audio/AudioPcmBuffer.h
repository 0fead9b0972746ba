#pragma once

#include "Platform/Audio/AudioFormat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quorvel {

// A block of linear PCM frames in one AudioFormat. Interleaved buffers keep
// all channels in plane 0; non-interleaved ones keep one plane per channel.
// Copies share the sample memory until one of them is written (copy on
// write), so a buffer may be handed between threads freely. A captured buffer
// carries when its first frame was captured, so however late a stage after the
// capture gets it, what it heard is dated right.
class AudioPcmBuffer {
 public:
  using Clock = std::chrono::steady_clock;

  AudioPcmBuffer() = default;
  // nullopt when the capacity is 0 or the memory cannot be had.
  static std::optional<AudioPcmBuffer> make(const AudioFormat& format, std::uint32_t frameCapacity);

  const AudioFormat& format() const { return format_; }
  std::uint32_t frameCapacity() const { return frameCapacity_; }
  std::uint32_t frameLength() const { return frameLength_; }
  // Clamped to the capacity.
  void setFrameLength(std::uint32_t frames);

  // Absent for buffers that were not captured (made, or from a source that does not say).
  std::optional<Clock::time_point> captureTime() const { return captureTime_; }
  void setCaptureTime(std::optional<Clock::time_point> time) { captureTime_ = time; }

  std::uint32_t planeCount() const { return format_.interleaved ? 1 : format_.channelCount; }
  std::size_t planeByteSize() const;  // bytes of frameLength frames in one plane
  const std::byte* planeData(std::uint32_t plane) const;
  std::byte* mutablePlaneData(std::uint32_t plane);

  // Typed views of channel `channel` when the buffer is non-interleaved or
  // has one channel; empty otherwise or on a type mismatch.
  std::span<const float> floatChannel(std::uint32_t channel = 0) const;
  std::span<const std::int16_t> int16Channel(std::uint32_t channel = 0) const;
  std::span<float> mutableFloatChannel(std::uint32_t channel = 0);
  std::span<std::int16_t> mutableInt16Channel(std::uint32_t channel = 0);

  // One sample of (frame, channel) as float in [-1, 1], whatever the layout.
  float sampleAsFloat(std::uint32_t frame, std::uint32_t channel) const;

  // A full, independent copy of the frames in use.
  std::optional<AudioPcmBuffer> deepCopy() const;

  bool isValid() const { return static_cast<bool>(storage_); }

 private:
  std::size_t planeStride() const;  // bytes of frameCapacity frames in one plane
  void detach();

  AudioFormat format_;
  std::uint32_t frameCapacity_ = 0;
  std::uint32_t frameLength_ = 0;
  std::shared_ptr<std::byte[]> storage_;
  std::size_t storageSize_ = 0;
  std::optional<Clock::time_point> captureTime_;
};

}  // namespace quorvel
