/*
 * Allocates blocks of PCM samples as one zero-filled run of bytes and gives typed or raw access to
 * them. Plane offsets follow from the capacity, while byte counts and views cover the frame
 * length, which starts at 0 and has to be set before a view shows any frames. Writing goes through
 * mutablePlaneData, which first separates the storage from that of other copies.
 */
#include "Platform/Audio/AudioPcmBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvel {

std::optional<AudioPcmBuffer> AudioPcmBuffer::make(const AudioFormat& format, std::uint32_t frameCapacity) {
  if (frameCapacity == 0 || format.channelCount == 0) return std::nullopt;
  AudioPcmBuffer buffer;
  buffer.format_ = format;
  buffer.frameCapacity_ = frameCapacity;
  // Widened before multiplying, so the product is not cut to 32 bits. 480 frames of two-channel
  // int16 take 480 * 4 = 1920 bytes.
  buffer.storageSize_ = static_cast<std::size_t>(frameCapacity) * format.bytesPerFrame();
  try {
    buffer.storage_ = std::shared_ptr<std::byte[]>(new std::byte[buffer.storageSize_]());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return buffer;
}

void AudioPcmBuffer::setFrameLength(std::uint32_t frames) {
  frameLength_ = std::min(frames, frameCapacity_);
}

// Depends on the capacity, not the length, so planes stay put when the length changes. With
// non-interleaved float32, capacity 480 and length 100, plane 1 starts at byte 1920 while
// planeByteSize() is 400.
std::size_t AudioPcmBuffer::planeStride() const {
  return format_.interleaved ? storageSize_ : static_cast<std::size_t>(frameCapacity_) * format_.bytesPerSample();
}

std::size_t AudioPcmBuffer::planeByteSize() const {
  return static_cast<std::size_t>(frameLength_) *
         (format_.interleaved ? format_.bytesPerFrame() : format_.bytesPerSample());
}

const std::byte* AudioPcmBuffer::planeData(std::uint32_t plane) const {
  if (!storage_ || plane >= planeCount()) return nullptr;
  return storage_.get() + plane * planeStride();
}

void AudioPcmBuffer::detach() {
  if (!storage_ || storage_.use_count() == 1) return;
  // The whole capacity is copied, not just the frames in use, so raising the length later still
  // shows the same samples.
  std::shared_ptr<std::byte[]> fresh(new std::byte[storageSize_]);
  std::memcpy(fresh.get(), storage_.get(), storageSize_);
  storage_ = std::move(fresh);
}

// When the storage was shared, this moves the buffer to new memory: pointers and spans taken from
// it earlier still refer to the old block.
std::byte* AudioPcmBuffer::mutablePlaneData(std::uint32_t plane) {
  if (!storage_ || plane >= planeCount()) return nullptr;
  detach();
  return storage_.get() + plane * planeStride();
}

std::span<const float> AudioPcmBuffer::floatChannel(std::uint32_t channel) const {
  if (format_.sampleType != AudioSampleType::float32) return {};
  // Samples of one channel are not adjacent when several are interleaved, so no span can describe
  // them.
  if (format_.interleaved && format_.channelCount != 1) return {};
  const auto* data = planeData(format_.interleaved ? 0 : channel);
  if (!data) return {};
  return {reinterpret_cast<const float*>(data), frameLength_};
}

std::span<const std::int16_t> AudioPcmBuffer::int16Channel(std::uint32_t channel) const {
  if (format_.sampleType != AudioSampleType::int16) return {};
  if (format_.interleaved && format_.channelCount != 1) return {};
  const auto* data = planeData(format_.interleaved ? 0 : channel);
  if (!data) return {};
  return {reinterpret_cast<const std::int16_t*>(data), frameLength_};
}

std::span<float> AudioPcmBuffer::mutableFloatChannel(std::uint32_t channel) {
  if (format_.sampleType != AudioSampleType::float32) return {};
  if (format_.interleaved && format_.channelCount != 1) return {};
  auto* data = mutablePlaneData(format_.interleaved ? 0 : channel);
  if (!data) return {};
  return {reinterpret_cast<float*>(data), frameLength_};
}

std::span<std::int16_t> AudioPcmBuffer::mutableInt16Channel(std::uint32_t channel) {
  if (format_.sampleType != AudioSampleType::int16) return {};
  if (format_.interleaved && format_.channelCount != 1) return {};
  auto* data = mutablePlaneData(format_.interleaved ? 0 : channel);
  if (!data) return {};
  return {reinterpret_cast<std::int16_t*>(data), frameLength_};
}

float AudioPcmBuffer::sampleAsFloat(std::uint32_t frame, std::uint32_t channel) const {
  if (frame >= frameLength_ || channel >= format_.channelCount || !storage_) return 0.0f;
  const std::size_t bps = format_.bytesPerSample();
  // Frame 2, channel 1 of interleaved stereo int16 lies at (2 * 2 + 1) * 2 = byte 10.
  const std::byte* p = format_.interleaved
                           ? storage_.get() + (static_cast<std::size_t>(frame) * format_.channelCount + channel) * bps
                           : storage_.get() + channel * planeStride() + static_cast<std::size_t>(frame) * bps;
  switch (format_.sampleType) {
    case AudioSampleType::int16: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      // Maps -32768 to -1 and 32767 to just under 1.
      return static_cast<float>(v) / 32768.0f;
    }
    case AudioSampleType::int32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case AudioSampleType::float32: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
  return 0.0f;
}

std::optional<AudioPcmBuffer> AudioPcmBuffer::deepCopy() const {
  if (!storage_ || frameLength_ == 0) return std::nullopt;
  // The copy's capacity is only the length in use, so its planes can lie closer together than the
  // source's. That is why planes are copied one by one.
  auto copy = make(format_, frameLength_);
  if (!copy) return std::nullopt;
  copy->setFrameLength(frameLength_);
  copy->setCaptureTime(captureTime_);
  for (std::uint32_t plane = 0; plane < planeCount(); ++plane) {
    std::memcpy(copy->mutablePlaneData(plane), planeData(plane), planeByteSize());
  }
  return copy;
}

}  // namespace quorvel
