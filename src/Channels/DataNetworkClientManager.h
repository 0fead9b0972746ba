#pragma once

#include "Channels/NetworkClientManager.h"

namespace quorvel {

// The network client manager as the data controller uses it: manual retries and remote
// group membership in the controller's own terms.
class DataNetworkClientManager : public NetworkClientManager {
 public:
  using NetworkClientManager::NetworkClientManager;

  // `done` runs on the manager's strand.
  void retry(const QUuid& channelID, RetryCompletion done) override;
  // `handler` runs on the channels' strands.
  void setGroupMembershipHandler(GroupMembershipHandler handler) override;
};

}  // namespace quorvel
