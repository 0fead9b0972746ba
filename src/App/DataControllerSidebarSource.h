#pragma once

#include "Data/NetworkChannelState.h"
#include "UI/Sidebar/SidebarDataSource.h"

#include <memory>

namespace quorvel {

class AudioDeviceWatching;
class BonjourDiscovery;
class BonjourServicesSource;
class DataController;

// The channel sidebar's view of the data controller and the audio devices: network channel
// states from the network client manager, subscriber counts from the sharing server, the
// machines `discovery` lists (none without it).
class DataControllerSidebarSource : public SidebarDataSource {
  Q_OBJECT

 public:
  DataControllerSidebarSource(DataController& dataController, AudioDeviceWatching* devices,
                              std::shared_ptr<BonjourDiscovery> discovery = nullptr, QObject* parent = nullptr);
  ~DataControllerSidebarSource() override;

  const SessionConfiguration& configuration() const override;
  void setConfiguration(const SessionConfiguration& configuration) override;
  TranscriptEntryService& entryService() override;
  bool networkSharingEnabled() const override;
  std::vector<AudioDeviceDescriptor> inputDevices() const override;
  QList<DiscoveredService> discoveredServices() const override;
  void networkState(const QUuid& channelID, std::function<void(NetworkConnectionState)> done) override;
  void consumerCount(const QUuid& channelID, std::function<void(std::int64_t)> done) override;
  void speechCondition(const QUuid& channelID, std::function<void(std::optional<SpeechChannelCondition>)> done) override;
  void retryNetworkChannel(const QUuid& channelID, std::function<void(std::optional<QString> error)> done) override;
  bool quitRequested() const override;

  static NetworkConnectionState connectionState(const NetworkChannelState& state);

 private:
  DataController& dataController_;
  AudioDeviceWatching* devices_;
  std::unique_ptr<BonjourServicesSource> services_;
};

}  // namespace quorvel
