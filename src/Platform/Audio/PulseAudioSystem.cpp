/*
 * Lists PulseAudio sources as capture devices, opens captures on them and passes on device
 * changes, all through the PulseConnection each system object holds. Listing takes the
 * connection's lock, waits for the first connection attempt and converts what the server reports.
 * A process-wide instance is made on demand under a mutex, and its closing is remembered, so a
 * first use after that gets a closed connection too.
 */
#include "Platform/Audio/PulseAudioSystem.h"

#include "Logging/Logging.h"
#include "Platform/Audio/PulseCaptureSession.h"
#include "Platform/Audio/PulseConnection.h"

#include <pulse/channelmap.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <mutex>

namespace quorvel {

namespace {

// Holds the connection weakly: a subscription does not keep it alive, and one that outlives it has
// nothing left to remove.
class ListenerSubscription final : public DeviceChangeSubscription {
 public:
  ListenerSubscription(std::weak_ptr<PulseConnection> connection, std::uint64_t id)
      : connection_(std::move(connection)), id_(id) {}
  ~ListenerSubscription() override {
    if (auto connection = connection_.lock()) connection->removeListener(id_);
  }

 private:
  std::weak_ptr<PulseConnection> connection_;
  std::uint64_t id_;
};

CaptureDeviceInfo deviceInfo(const pa_source_info& info) {
  CaptureDeviceInfo device;
  device.uniqueID = QString::fromUtf8(info.name);
  // A null or empty description falls back to the source name, so the device still has something
  // to show.
  device.localizedName = info.description && *info.description ? QString::fromUtf8(info.description) : device.uniqueID;
  if (const char* vendor = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_VENDOR_NAME)) {
    device.manufacturer = QString::fromUtf8(vendor);
  }
  CaptureStreamLayout stream;
  for (unsigned i = 0; i < info.channel_map.channels; ++i) {
    const char* pretty = pa_channel_position_to_pretty_string(info.channel_map.map[i]);
    // A channel without a name still gets an entry, so index i in channelNames stays channel i of
    // the map.
    stream.channelNames.push_back(pretty && *pretty ? std::optional(QString::fromUtf8(pretty)) : std::nullopt);
  }
  device.inputStreams.push_back(std::move(stream));
  device.sampleRate = info.sample_spec.rate;
  return device;
}

}  // namespace

PulseAudioSystem::PulseAudioSystem(const std::string& applicationName, const std::string& server)
    : connection_(PulseConnection::create(applicationName, server)) {}

PulseAudioSystem::~PulseAudioSystem() = default;

namespace {
// The process's one connection; once closed it stays the closed one.
struct SharedSystem {
  std::mutex mutex;
  std::shared_ptr<PulseAudioSystem> system;
  bool closed = false;
};

SharedSystem& sharedSystem() {
  // Allocated once and not deleted, so it can still be used while static objects are destroyed at
  // exit.
  static auto* shared = new SharedSystem;
  return *shared;
}
}  // namespace

std::shared_ptr<AudioSystem> PulseAudioSystem::shared() {
  auto& shared = sharedSystem();
  std::lock_guard lock(shared.mutex);
  if (!shared.system) {
    shared.system = std::make_shared<PulseAudioSystem>();
    // Done under the mutex and before the pointer is returned, so callers do not see this system
    // open.
    if (shared.closed) shared.system->connection_->close();
  }
  return shared.system;
}

void PulseAudioSystem::closeShared() {
  auto& shared = sharedSystem();
  std::lock_guard lock(shared.mutex);
  // Set even when no system exists yet; shared() reads it when it makes one. An existing system
  // stays in place, so its holders and later callers keep the same object.
  shared.closed = true;
  if (shared.system) shared.system->connection_->close();
}

bool PulseAudioSystem::isConnected() const {
  return connection_->isConnected();
}

std::vector<CaptureDeviceInfo> PulseAudioSystem::captureDevices() {
  std::vector<CaptureDeviceInfo> devices;
  // The loop thread is the one that receives the reply, so waiting for it there would block for
  // good.
  if (connection_->inLoopThread()) {
    Logging::logger("PulseAudio")->error("Device list asked for on the audio thread");
    return devices;
  }
  PulseConnection::Lock lock(*connection_);
  connection_->waitForFirstAttempt();
  pa_context* context = connection_->readyContext();
  if (!context) return devices;
  // The callback writes into this local through a raw pointer, so it must not run once the
  // function has returned.
  struct Listing {
    std::vector<CaptureDeviceInfo> devices;
    bool failed = false;
  } listing;
  auto* op = pa_context_get_source_info_list(
      context,
      [](pa_context*, const pa_source_info* info, int eol, void* raw) {
        // libpulse calls this with eol 0 for a source, then with a null info and eol positive at
        // the end of the list or negative on an error.
        auto* listing = static_cast<Listing*>(raw);
        if (eol < 0) listing->failed = true;
        if (eol || !info) return;
        // A monitor of a sink is not a capture device.
        if (info->monitor_of_sink != PA_INVALID_INDEX) return;
        listing->devices.push_back(deviceInfo(*info));
      },
      &listing);
  // A list the server did not give is no list: not an empty one.
  if (!connection_->runOperation(op) || listing.failed) {
    connection_->requestFailed();
    // Still empty: entries that came before a failure stay in `listing` and are dropped with it.
    return devices;
  }
  return std::move(listing.devices);
}

tl::expected<std::unique_ptr<CaptureSession>, QString> PulseAudioSystem::startCapture(const QString& uniqueID,
                                                                                        const CaptureSettings& settings,
                                                                                        CaptureHandlers handlers) {
  auto session = PulseCaptureSession::open(connection_, uniqueID, settings, std::move(handlers));
  if (!session) return tl::unexpected(session.error());
  return std::unique_ptr<CaptureSession>(std::move(*session));
}

std::unique_ptr<DeviceChangeSubscription> PulseAudioSystem::subscribeDeviceChanges(std::function<void()> onChange) {
  const auto id = connection_->addListener(std::move(onChange));
  return std::make_unique<ListenerSubscription>(connection_, id);
}

}  // namespace quorvel
