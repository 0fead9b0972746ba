#include "AudioUtility/AudioInputFinder.h"

#include "AudioUtility/AudioDeviceProperties.h"
#include "AudioUtility/AudioRuntime.h"
#include "CommonHelpers/MainThread.h"
#include "Logging/Logging.h"
#include "Platform/Audio/PulseAudioSystem.h"

#include <QPointer>
#include <boost/asio/post.hpp>

namespace quorvel {

AudioInputFinder::AudioInputFinder(QObject* parent) : AudioInputFinder(PulseAudioSystem::shared(), parent) {}

AudioInputFinder::AudioInputFinder(std::shared_ptr<AudioSystem> system, QObject* parent)
    : QObject(parent), system_(std::move(system)), log_(Logging::logger("Audio Input Finder")) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(refreshDebounce);
  debounce_.setTimerType(Qt::PreciseTimer);
  connect(&debounce_, &QTimer::timeout, this, [this] { refreshInputs(); });
  // Watch first, so a device arriving during the first read is not missed.
  startMonitoringDevices();
  refreshInputs();
}

AudioInputFinder::~AudioInputFinder() {
  monitor_.reset();  // waits for a running change callback; none comes after
}

std::vector<DeviceInput> AudioInputFinder::deviceInputs() const {
  std::vector<DeviceInput> inputs;
  for (const auto& device : devices_) {
    for (auto& input : device.deviceInputs()) inputs.push_back(std::move(input));
  }
  return inputs;
}

bool AudioInputFinder::isAvailable(const AudioDeviceDescriptor& device) const {
  return std::any_of(devices_.begin(), devices_.end(), [&](const auto& present) { return present.matches(device); });
}

std::optional<CaptureDeviceInfo> AudioInputFinder::captureDevice(const QString& identifier) const {
  return AudioDeviceProperties::captureDevice(*system_, identifier);
}

void AudioInputFinder::refreshInputs(std::function<void()> done) {
  log_->debug("Will refresh input devices");
  const std::uint64_t sequence = ++refreshesStarted_;
  QPointer<AudioInputFinder> guard(this);
  // The server is asked off the main thread; the answer is applied on it.
  boost::asio::post(audioActorRuntime().executor(), [system = system_, guard, sequence, done = std::move(done)] {
    std::vector<AudioDeviceDescriptor> devices;
    for (const auto& device : AudioDeviceProperties::audioCaptureDevices(*system)) {
      devices.push_back(AudioDeviceProperties::descriptor(device));
    }
    // Read after the list, which waits for the first connection attempt.
    const bool reachable = system->isConnected();
    postToMain([guard, sequence, devices = std::move(devices), reachable, done]() mutable {
      if (guard && sequence > guard->newestApplied_) {
        guard->newestApplied_ = sequence;
        guard->apply(std::move(devices), reachable);
      }
      if (done) done();
    });
  });
}

void AudioInputFinder::startMonitoringDevices() {
  // The new listener is in place before the old one goes: no event falls in between.
  auto next = system_->subscribeDeviceChanges([this] {
    // On the audio server's thread: only hand the signal to the main thread.
    postToMain(this, [this] { debounce_.start(); });
  });
  monitor_ = std::move(next);
}

void AudioInputFinder::apply(std::vector<AudioDeviceDescriptor> devices, bool serverReachable) {
  const bool reachabilityChanged = serverReachable != serverReachable_;
  serverReachable_ = serverReachable;
  if (reachabilityChanged) {
    log_->info("Audio server {}", serverReachable ? "reachable" : "unavailable");
    emit serverReachabilityChanged();
  }
  if (listed_ && devices == devices_) return;
  listed_ = true;
  devices_ = std::move(devices);
  emit devicesChanged();
}

}  // namespace quorvel

#include "moc_AudioInputFinder.cpp"
