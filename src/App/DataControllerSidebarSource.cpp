/*
 * Adapts the data controller, an optional audio device watcher and optional service discovery to
 * the one source the sidebar reads. Changes travel up by connecting each signal to the matching
 * sidebar signal, and the sidebar then reads the new state through the getters here. Per-channel
 * questions go to the controller with a callback, whose answer is converted to the sidebar's own
 * types. The controller is held by reference and must outlive this object.
 */
#include "App/DataControllerSidebarSource.h"

#include "Data/AudioDeviceWatching.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "UI/Channels/BonjourServicesSource.h"

namespace quorvel {

DataControllerSidebarSource::DataControllerSidebarSource(DataController& dataController, AudioDeviceWatching* devices,
                                                         std::shared_ptr<BonjourDiscovery> discovery, QObject* parent)
    : SidebarDataSource(parent), dataController_(dataController), devices_(devices) {
  // Without discovery no services source is made, and discoveredServices() then gives an empty
  // list.
  if (discovery) {
    services_ = std::make_unique<BonjourServicesSource>(std::move(discovery));
    connect(services_.get(), &DiscoveredServicesSource::servicesChanged, this,
            &SidebarDataSource::discoveredServicesChanged);
  }
  connect(&dataController_, &DataController::configurationChanged, this, &SidebarDataSource::configurationChanged);
  connect(&dataController_, &DataController::networkSettingsChanged, this,
          &SidebarDataSource::networkSharingEnabledChanged);
  // The watcher may be null; there is then nothing to connect and inputDevices() stays empty.
  if (devices_) connect(devices_, &AudioDeviceWatching::devicesChanged, this, &SidebarDataSource::inputDevicesChanged);
}

const SessionConfiguration& DataControllerSidebarSource::configuration() const { return dataController_.configuration(); }
// Only passes the value on; the sidebar hears of a change through the controller's
// configurationChanged signal, connected in the constructor.
void DataControllerSidebarSource::setConfiguration(const SessionConfiguration& configuration) {
  dataController_.setConfiguration(configuration);
}
DataControllerSidebarSource::~DataControllerSidebarSource() = default;

bool DataControllerSidebarSource::quitRequested() const { return dataController_.quitRequested(); }
TranscriptEntryService& DataControllerSidebarSource::entryService() { return dataController_.transcript().entryService(); }
bool DataControllerSidebarSource::networkSharingEnabled() const { return dataController_.networkSettings().enabled; }
std::vector<AudioDeviceDescriptor> DataControllerSidebarSource::inputDevices() const {
  return devices_ ? devices_->devices() : std::vector<AudioDeviceDescriptor>{};
}
QList<DiscoveredService> DataControllerSidebarSource::discoveredServices() const {
  return services_ ? services_->services() : QList<DiscoveredService>{};
}
// Reconnecting and error come first because they carry details to copy: a third attempt becomes
// reconnecting(3, reason). A state that matches none of the tests counts as disconnected.
NetworkConnectionState DataControllerSidebarSource::connectionState(const NetworkChannelState& state) {
  if (const auto* reconnecting = std::get_if<NetworkChannelState::Reconnecting>(&state.value)) {
    return NetworkConnectionState::reconnecting(static_cast<int>(reconnecting->attempt), reconnecting->reason);
  }
  if (const auto* error = std::get_if<NetworkChannelState::Error>(&state.value)) {
    return NetworkConnectionState::error(error->message);
  }
  if (std::holds_alternative<NetworkChannelState::Connecting>(state.value)) return NetworkConnectionState::connecting();
  if (state.isConnected()) return NetworkConnectionState::connected();
  return NetworkConnectionState::disconnected();
}
// Calls done before returning, so the caller must be ready for the answer inside this call.
void DataControllerSidebarSource::speechCondition(const QUuid& channelID,
                                                  std::function<void(std::optional<SpeechChannelCondition>)> done) {
  done(dataController_.speechChannelCondition(channelID));
}

void DataControllerSidebarSource::networkState(const QUuid& channelID, std::function<void(NetworkConnectionState)> done) {
  // The callback captures done but not this object, so an answer that arrives after this source is
  // destroyed is still handled correctly.
  dataController_.networkChannelState(channelID, [done = std::move(done)](const NetworkChannelState& state) {
    done(connectionState(state));
  });
}

// The id is turned into text before the request, so the callback needs only that key and done to
// pick this channel's count out of the subscribers of all channels.
void DataControllerSidebarSource::consumerCount(const QUuid& channelID, std::function<void(std::int64_t)> done) {
  // The sharing server knows its channels by the id's canonical text.
  dataController_.sharingSubscribers([key = UuidRawValue::toText(channelID).toStdString(),
                                      done = std::move(done)](const SharingSubscribers& subscribers) {
    done(subscribers.forChannel(key));
  });
}

// The result is turned round for the sidebar: success arrives as none, and a failure as its
// description, so a value in the optional means the retry failed.
void DataControllerSidebarSource::retryNetworkChannel(const QUuid& channelID,
                                                      std::function<void(std::optional<QString>)> done) {
  dataController_.retryNetworkChannel(channelID,
                                      [done = std::move(done)](tl::expected<void, NetworkChannelError> result) {
                                        done(result ? std::nullopt : std::optional(description(result.error())));
                                      });
}

}  // namespace quorvel

#include "moc_DataControllerSidebarSource.cpp"
