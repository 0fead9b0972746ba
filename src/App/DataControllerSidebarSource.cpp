#include "App/DataControllerSidebarSource.h"

#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"

namespace quorvel {

DataControllerSidebarSource::DataControllerSidebarSource(DataController& dataController, AudioDeviceWatching* devices,
                                                         QObject* parent)
    : SidebarDataSource(parent), dataController_(dataController), devices_(devices) {
  connect(&dataController_, &DataController::configurationChanged, this, &SidebarDataSource::configurationChanged);
  connect(&dataController_, &DataController::networkSettingsChanged, this,
          &SidebarDataSource::networkSharingEnabledChanged);
  if (devices_) connect(devices_, &AudioDeviceWatching::devicesChanged, this, &SidebarDataSource::inputDevicesChanged);
}

const SessionConfiguration& DataControllerSidebarSource::configuration() const { return dataController_.configuration(); }
void DataControllerSidebarSource::setConfiguration(const SessionConfiguration& configuration) {
  dataController_.setConfiguration(configuration);
}
TranscriptEntryService& DataControllerSidebarSource::entryService() { return dataController_.transcript().entryService(); }
bool DataControllerSidebarSource::networkSharingEnabled() const { return dataController_.networkSettings().enabled; }
std::vector<AudioDeviceDescriptor> DataControllerSidebarSource::inputDevices() const {
  return devices_ ? devices_->devices() : std::vector<AudioDeviceDescriptor>{};
}
void DataControllerSidebarSource::networkState(const QUuid&, std::function<void(NetworkConnectionState)> done) {
  done(NetworkConnectionState::disconnected());
}
void DataControllerSidebarSource::consumerCount(const QUuid&, std::function<void(std::int64_t)> done) { done(0); }
void DataControllerSidebarSource::retryNetworkChannel(const QUuid&, std::function<void(std::optional<QString>)> done) {
  done(QStringLiteral("Network channels are not available in this version."));
}

}  // namespace quorvel

#include "moc_DataControllerSidebarSource.cpp"
