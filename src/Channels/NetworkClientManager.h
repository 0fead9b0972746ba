#pragma once

#include "Channels/ActiveNetworkChannel.h"
#include "Data/NetworkChannelState.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Data/NetworkChannelManaging.h"
#include "NetworkBroadcast/BonjourDiscovery.h"
#include "NetworkBroadcast/NetworkPathMonitor.h"
#include "NetworkBroadcast/NetworkPathStatus.h"

#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <map>
#include <memory>

namespace quorvel {

class Transcript;

// Keeps one ActiveNetworkChannel per network channel of the active configuration: starts,
// keeps, restarts (when the address, channel, group or a password changes) and stops them,
// tells a running one its publisher's newly learned machine ID and name without restarting
// it, hands every discovered-machine list to all of them, and retries the channels that
// are not connected 2 s after the network comes back. Called on the main thread; the work
// runs on the manager's strand.
class NetworkClientManager : public NetworkChannelManaging {
 public:
  using GroupMembershipCallback = ActiveNetworkChannel::GroupMembershipCallback;

  NetworkClientManager(ActorRuntime& runtime, Transcript& transcript, std::shared_ptr<BonjourDiscovery> discovery,
                       ActiveNetworkChannel::Identity identity);
  ~NetworkClientManager() override;

  // Follows the discovery's lists (the current one first) and the network path. Call once
  // after creation.
  void monitorAvailableServices();
  // Channels created afterwards report group membership changes here (off the main thread).
  void setOnGroupMembershipUpdate(GroupMembershipCallback callback);

  void configure(const QList<CommunicationChannel>& channels) override;
  void stopAllChannels(Deadline deadline) override;
  // Restarts one channel unless it is connected; `done` gets the outcome of the new
  // connection attempt, on a strand of the manager or the channel.
  void retryConnection(const QUuid& channelID, RetryCompletion done);
  void handleNetworkPathUpdate(NetworkPathStatus status);
  // `done` runs on the manager's strand.
  void networkState(const QUuid& channelID, std::function<void(NetworkChannelState)> done) override;

  // The state of every running network channel. Any thread.
  std::map<QUuid, NetworkChannelState> channelStates() const;
  // How many configure passes have run to the end (for waiting on one). Any thread.
  std::uint64_t completedPasses() const;

  class Core;

 private:
  ActorRuntime& runtime_;
  std::shared_ptr<Core> core_;
  std::unique_ptr<NetworkPathMonitor> pathMonitor_;
};

}  // namespace quorvel
