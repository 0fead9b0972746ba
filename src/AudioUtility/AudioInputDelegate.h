#pragma once

#include "Platform/Audio/AudioPcmBuffer.h"
#include "Platform/Audio/CaptureSampleBuffer.h"

#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// Receives a capture session's sample buffers on the capture thread and hands
// each one on as an independent AudioPcmBuffer. A sample buffer whose layout
// is unknown, or whose size is not a whole number of frames within 32-bit
// frame counts, is logged and skipped; the capture goes on.
class AudioInputDelegate {
 public:
  explicit AudioInputDelegate(std::function<void(AudioPcmBuffer)> onBuffer);

  void captureOutput(const CaptureSampleBuffer& sampleBuffer);

  // Builds (copies) a PCM buffer from a sample buffer with `format`, or with
  // the sample buffer's own format when none is given.
  static std::optional<AudioPcmBuffer> makeBuffer(const CaptureSampleBuffer& sampleBuffer,
                                                  std::optional<AudioFormat> format, spdlog::logger& log);

 private:
  std::shared_ptr<spdlog::logger> log_;
  std::function<void(AudioPcmBuffer)> onBuffer_;
  std::optional<AudioFormat> cachedFormat_;
  std::optional<std::uint32_t> cachedChannelCount_;
};

}  // namespace quorvel
