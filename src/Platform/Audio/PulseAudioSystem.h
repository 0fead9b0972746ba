#pragma once

#include "Platform/Audio/AudioSystem.h"

#include <memory>
#include <string>

namespace quorvel {

class PulseConnection;

// The audio device layer on libpulse: works with PulseAudio and with
// PipeWire's pulse server, at the address PULSE_SERVER names (or the default).
class PulseAudioSystem final : public AudioSystem {
 public:
  // `server` empty: the address PULSE_SERVER names, or the default.
  explicit PulseAudioSystem(const std::string& applicationName = "Quorvel", const std::string& server = {});
  ~PulseAudioSystem() override;

  // The process's one connection, made on first use and kept until closeShared.
  static std::shared_ptr<AudioSystem> shared();
  // Quitting: disconnects the shared connection and ends its loop thread. Whoever still holds
  // it, or asks for it later, gets a closed system with no devices.
  static void closeShared();

  std::vector<CaptureDeviceInfo> captureDevices() override;
  bool isConnected() const override;
  tl::expected<std::unique_ptr<CaptureSession>, QString> startCapture(const QString& uniqueID,
                                                                        const CaptureSettings& settings,
                                                                        CaptureHandlers handlers) override;
  std::unique_ptr<DeviceChangeSubscription> subscribeDeviceChanges(std::function<void()> onChange) override;

 private:
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace quorvel
