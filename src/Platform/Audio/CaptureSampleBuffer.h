#pragma once

#include "Platform/Audio/AudioFormat.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace quorvel {

// What a capture session hands to its handler: a view of the server's memory,
// valid only during the call. `format` is absent when the server delivered a
// layout we cannot read; `connectionChannelCount` is the channel count the
// stream was opened with. `captureTime`: when its first frame was captured, if known.
struct CaptureSampleBuffer {
  const std::byte* data = nullptr;
  std::size_t byteCount = 0;
  std::optional<AudioFormat> format;
  std::uint32_t connectionChannelCount = 0;
  std::optional<std::chrono::steady_clock::time_point> captureTime;
};

}  // namespace quorvel
