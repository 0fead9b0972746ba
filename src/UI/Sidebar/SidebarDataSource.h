#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Data/SpeechChannelCondition.h"
#include "Model/DiscoveredService.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/TranscriptEntryService.h"
#include "UI/Sidebar/NetworkConnectionState.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// What the channel sidebar needs of the application (the data controller, the network
// channel runtime and the sharing service provide it). Callbacks may come later but always
// on the main thread. Main thread only.
class SidebarDataSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SidebarDataSource() override = default;

  virtual const SessionConfiguration& configuration() const = 0;
  // Writes the whole configuration back (the data controller saves and reacts).
  virtual void setConfiguration(const SessionConfiguration& configuration) = 0;
  virtual TranscriptEntryService& entryService() = 0;
  // Network sharing is switched on.
  virtual bool networkSharingEnabled() const = 0;
  virtual std::vector<AudioDeviceDescriptor> inputDevices() const = 0;
  // The other machines discovery lists now; rows name publishers by them.
  virtual QList<DiscoveredService> discoveredServices() const { return {}; }

  // The state of a running network channel; disconnected when none runs under the id.
  virtual void networkState(const QUuid& channelID, std::function<void(NetworkConnectionState)> done) = 0;
  // Subscribers receiving a shared channel; 0 while the sharing server is not running.
  virtual void consumerCount(const QUuid& channelID, std::function<void(std::int64_t)> done) = 0;
  // How a local channel's speech is doing when it is not simply running (reconnecting,
  // waiting for its device, or unable to run); nothing when it runs.
  virtual void speechCondition(const QUuid& channelID, std::function<void(std::optional<SpeechChannelCondition>)> done) {
    (void)channelID;
    done(std::nullopt);
  }
  // A manual reconnect; the error's description on failure.
  virtual void retryNetworkChannel(const QUuid& channelID, std::function<void(std::optional<QString> error)> done) = 0;
  // Whether the application is quitting: rows still to be made are not.
  virtual bool quitRequested() const { return false; }

 signals:
  void configurationChanged();
  void networkSharingEnabledChanged();
  void inputDevicesChanged();
  void discoveredServicesChanged();
};

}  // namespace quorvel
