#pragma once

#include "Data/NetworkChannelState.h"
#include "UI/Sidebar/SidebarDataSource.h"

namespace quorvel {

class AudioDeviceWatching;
class DataController;

// The channel sidebar's view of the data controller and the audio devices: network channel
// states from the network client manager, subscriber counts from the sharing server.
class DataControllerSidebarSource : public SidebarDataSource {
  Q_OBJECT

 public:
  DataControllerSidebarSource(DataController& dataController, AudioDeviceWatching* devices, QObject* parent = nullptr);

  const SessionConfiguration& configuration() const override;
  void setConfiguration(const SessionConfiguration& configuration) override;
  TranscriptEntryService& entryService() override;
  bool networkSharingEnabled() const override;
  std::vector<AudioDeviceDescriptor> inputDevices() const override;
  void networkState(const QUuid& channelID, std::function<void(NetworkConnectionState)> done) override;
  void consumerCount(const QUuid& channelID, std::function<void(std::int64_t)> done) override;
  void speechCondition(const QUuid& channelID, std::function<void(std::optional<SpeechChannelCondition>)> done) override;
  void retryNetworkChannel(const QUuid& channelID, std::function<void(std::optional<QString> error)> done) override;
  bool quitRequested() const override;

  static NetworkConnectionState connectionState(const NetworkChannelState& state);

 private:
  DataController& dataController_;
  AudioDeviceWatching* devices_;
};

}  // namespace quorvel
