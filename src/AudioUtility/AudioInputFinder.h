#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Model/DeviceInput.h"
#include "Platform/Audio/AudioSystem.h"

#include <QObject>
#include <QTimer>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Keeps the list of audio input devices current on the main thread: reads it
// once when made and again 0.1 s after the last of a burst of device changes.
// devicesChanged() is emitted for the first read and then only when the list
// really changed. When the audio server is not running the list is empty and
// serverReachable() is false; both come back when the server returns.
class AudioInputFinder : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds refreshDebounce{100};

  explicit AudioInputFinder(QObject* parent = nullptr);
  explicit AudioInputFinder(std::shared_ptr<AudioSystem> system, QObject* parent = nullptr);
  ~AudioInputFinder() override;

  const std::vector<AudioDeviceDescriptor>& devices() const { return devices_; }
  // Whether a read of the list has come back. Until then the list is empty only because
  // nobody asked yet; the first read is announced by devicesChanged() even when empty.
  bool listed() const { return listed_; }
  // Every input channel of every device, in list and channel order.
  std::vector<DeviceInput> deviceInputs() const;
  // True when a listed device has the same identifier or the same name.
  bool isAvailable(const AudioDeviceDescriptor& device) const;
  // Whether the audio server answered the last read; taken as true until the
  // first read, so nothing is called unavailable before it was asked.
  bool serverReachable() const { return serverReachable_; }
  // Asks the audio server afresh (blocking).
  std::optional<CaptureDeviceInfo> captureDevice(const QString& identifier) const;

  // Reads the devices off the main thread and applies them on it; `done`
  // runs on the main thread afterwards.
  void refreshInputs(std::function<void()> done = {});
  // Starts (or restarts) watching device changes.
  void startMonitoringDevices();

 signals:
  void devicesChanged();
  void serverReachabilityChanged();

 private:
  void apply(std::vector<AudioDeviceDescriptor> devices, bool serverReachable);

  std::shared_ptr<AudioSystem> system_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<AudioDeviceDescriptor> devices_;
  bool serverReachable_ = true;
  bool listed_ = false;
  std::unique_ptr<DeviceChangeSubscription> monitor_;
  QTimer debounce_;
  std::uint64_t refreshesStarted_ = 0;
  std::uint64_t newestApplied_ = 0;
};

}  // namespace quorvel
