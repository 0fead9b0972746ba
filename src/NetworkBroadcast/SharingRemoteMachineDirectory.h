#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Data/RemoteMachineDirectory.h"
#include "NetworkBroadcast/BonjourDiscovery.h"
#include "NetworkBroadcast/SharedChannelInfo.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <memory>

namespace quorvel {

// The data controller's view of the other sharing machines: the lists that Bonjour discovery
// settles on, and the "which channels do you share" question asked over the sharing protocol.
// Completions run on the actor threads.
class SharingRemoteMachineDirectory : public RemoteMachineDirectory {
 public:
  SharingRemoteMachineDirectory(ActorRuntime& runtime, std::shared_ptr<BonjourDiscovery> discovery);

  std::unique_ptr<DiscoveredServicesSubscription> subscribe() override;
  void availableChannels(const DiscoveredService& service, ChannelsCompletion done) override;
  void availableChannels(const QString& host, std::uint16_t port, ChannelsCompletion done) override;

  static RemoteChannelInfo remoteChannel(const SharedChannelInfo& info);
  static RemoteMachineChannels machineChannels(const sharing::DiscoveryResponse& response);

 private:
  ActorRuntime& runtime_;
  std::shared_ptr<BonjourDiscovery> discovery_;
};

}  // namespace quorvel
