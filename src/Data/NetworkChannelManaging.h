#pragma once

#include "Data/NetworkChannelError.h"
#include "Data/NetworkChannelState.h"
#include "Data/RemoteChannelInfo.h"
#include "Model/CommunicationChannel.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>

namespace quorvel {

// The live runtime of the network channels (subscriptions to other machines' channels).
class NetworkChannelManaging {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // May run on any thread.
  using RetryCompletion = std::function<void(tl::expected<void, NetworkChannelError>)>;
  // A remote group's complete member list, reported by one of its channels. Called off the
  // main thread.
  using GroupMembershipHandler = std::function<void(const QString& groupID, const QList<RemoteChannelInfo>& channels)>;

  virtual ~NetworkChannelManaging() = default;

  // The network channels that should run now; the others stop. Returns at once.
  virtual void configure(const QList<CommunicationChannel>& channels) = 0;
  // Stops every channel; returns when they have ended or at `deadline`.
  virtual void stopAllChannels(Deadline deadline) = 0;
  // Restarts one channel's connection unless it is connected. A runtime that cannot retry
  // knows no channel.
  virtual void retry(const QUuid& channelID, RetryCompletion done) {
    (void)channelID;
    done(tl::make_unexpected(NetworkChannelError::channelNotFound()));
  }
  // The state of the running channel under `channelID`; disconnected when none runs.
  // `done` may run on any thread.
  virtual void networkState(const QUuid& channelID, std::function<void(NetworkChannelState)> done) {
    (void)channelID;
    done({});
  }
  // Channels started afterwards report membership changes of their remote group here.
  virtual void setGroupMembershipHandler(GroupMembershipHandler handler) { (void)handler; }
};

}  // namespace quorvel
