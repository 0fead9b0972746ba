#include "Channels/DataNetworkClientManager.h"

#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"

#include <utility>

namespace quorvel {

void DataNetworkClientManager::retry(const QUuid& channelID, RetryCompletion done) {
  retryConnection(channelID, [done = std::move(done)](tl::expected<void, NetworkClientError> result) {
    if (result) {
      done({});
    } else {
      done(tl::make_unexpected(channelError(result.error())));
    }
  });
}

void DataNetworkClientManager::setGroupMembershipHandler(GroupMembershipHandler handler) {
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

NetworkChannelError DataNetworkClientManager::channelError(NetworkClientError error) {
  switch (error) {
    case NetworkClientError::channelNotFound:
      return NetworkChannelError::channelNotFound;
  }
  return NetworkChannelError::channelNotFound;
}

}  // namespace quorvel
