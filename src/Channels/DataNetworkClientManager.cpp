/*
 * Adapts the inherited client manager to the data controller, forwarding retries unchanged and
 * turning each membership update into remote channel infos.
 */
#include "Channels/DataNetworkClientManager.h"

#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"

#include <utility>

namespace quorvel {

void DataNetworkClientManager::retry(const QUuid& channelID, RetryCompletion done) {
  retryConnection(channelID, std::move(done));
}

void DataNetworkClientManager::setGroupMembershipHandler(GroupMembershipHandler handler) {
  // An empty handler clears the callback; wrapped in the lambda below it would look set and throw
  // when called.
  if (!handler) {
    setOnGroupMembershipUpdate({});
    return;
  }
  setOnGroupMembershipUpdate([handler = std::move(handler)](const TranscriptBroadcastClient::GroupMembershipUpdate& update) {
    QList<RemoteChannelInfo> channels;
    channels.reserve(update.channels.size());
    for (const auto& channel : update.channels) channels.append(SharingRemoteMachineDirectory::remoteChannel(channel));
    handler(update.groupID, channels);
  });
}

}  // namespace quorvel
