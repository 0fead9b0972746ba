#pragma once

#include "UI/Sidebar/SidebarDataSource.h"

namespace quorvel {

class AudioDeviceWatching;
class DataController;

// The channel sidebar's view of the data controller and the audio devices. Network channel
// states and consumer counts report "disconnected" and 0 until the network runtime exists.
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

 private:
  DataController& dataController_;
  AudioDeviceWatching* devices_;
};

}  // namespace quorvel
