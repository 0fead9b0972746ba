#pragma once

#include "AudioUtility/AudioInputError.h"
#include "AudioUtility/AudioSubscription.h"
#include "Platform/Audio/AudioSystem.h"

#include <spdlog/logger.h>
#include <tl/expected.hpp>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// One consumer's own capture of one device, unconverted: every buffer holds
// all of the device's input channels, interleaved, at the device's rate.
// Create, start once, read the subscription's stream, stop. When the device
// goes away the stream gets a stop and then ends, and the input stops itself.
class AudioInput : public std::enable_shared_from_this<AudioInput> {
 public:
  using StartResult = tl::expected<std::unique_ptr<AudioSubscription>, AudioInputError>;

  // Fails with noDevice when no capture device has the identifier, serverUnreachable when
  // the audio server does not answer.
  static tl::expected<std::shared_ptr<AudioInput>, AudioInputError> create(const QString& deviceIdentifier,
                                                                           std::shared_ptr<AudioSystem> system);
  static tl::expected<std::shared_ptr<AudioInput>, AudioInputError> create(const QString& deviceIdentifier);
  // No lookup; start fails with noDevice when `device` is absent.
  static std::shared_ptr<AudioInput> create(std::optional<CaptureDeviceInfo> device,
                                            std::shared_ptr<AudioSystem> system);
  ~AudioInput();

  // Starts capturing with the given sample layout (16/32-bit integer or
  // 32-bit float); the stream keeps the newest 1000 buffers. Blocks until the
  // audio server answers.
  StartResult start(int bitDepth, bool isFloat);
  // Ends the capture and the stream; any number of times.
  void stop();

 private:
  AudioInput(std::optional<CaptureDeviceInfo> device, std::shared_ptr<AudioSystem> system);
  void onCaptureEnded(const QString& reason);

  std::shared_ptr<spdlog::logger> log_;
  std::optional<CaptureDeviceInfo> device_;
  std::shared_ptr<AudioSystem> system_;
  std::mutex mutex_;
  std::unique_ptr<CaptureSession> session_;
  std::shared_ptr<AudioPayloadStream> continuation_;
};

}  // namespace quorvel
