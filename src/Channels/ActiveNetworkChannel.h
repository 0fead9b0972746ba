#pragma once

#include "Data/NetworkChannelState.h"
#include "CommonHelpers/Actor.h"
#include "Model/CommunicationChannel.h"
#include "Model/DiscoveredService.h"
#include "Model/NetworkEndpoint.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkUtility/BootClock.h"

#include <QPointer>

#include <boost/asio/basic_waitable_timer.hpp>
#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

class Transcript;

// The running form of one network channel: subscribes to the remote channel (alone or as a
// group member), adds every received entry to the transcript under this channel's id, and
// reconnects after every failure with a delay that grows with the failures (2 s, from the
// 30th 4 s, from the 60th 8 s, from the 90th 16 s); while it retries, its state keeps the
// last failure's reason. A start while it waits to retry leaves the wait alone, so writes of
// the configuration do not cut the back-off short. Only stop() ends it. A superseded
// connection's end is ignored, so a stopped channel never connects again and a running one
// is not restarted by an old connection's end.
class ActiveNetworkChannel : public Actor, public std::enable_shared_from_this<ActiveNetworkChannel> {
 public:
  using GroupMembershipCallback = TranscriptBroadcastClient::GroupMembershipCallback;
  struct Identity {
    QString clientName;  // this machine's host name
    QString clientID;    // this machine's identifier
  };

  static std::shared_ptr<ActiveNetworkChannel> create(ActorRuntime& runtime, CommunicationChannel channel,
                                                      Transcript* transcript, GroupMembershipCallback onGroupUpdate,
                                                      Identity identity);
  ~ActiveNetworkChannel() override;

  // All return at once; the work runs on the channel's strand.
  void updateDiscoveredServices(QList<DiscoveredService> services);
  void start(QList<DiscoveredService> services);
  // The publisher's machine ID and name as the configuration now knows them (learned from its
  // answer, or after it was renamed): the next connection attempt finds it by them. A running
  // subscription is kept; one waiting to retry tries at once.
  void updatePublisher(QString machineID, QString machineName);
  void stop(std::function<void()> done = {});
  // Reconnects now; `done` gets the outcome of that connection attempt (no error once
  // connected, else what failed), on the channel's strand.
  using RetryCompletion = std::function<void(std::optional<QString> error)>;
  void retryConnection(RetryCompletion done = {});

  // Any thread (a short wait for the strand; never call on it).
  NetworkChannelState networkState();
  std::int64_t reconnectionAttempts();
  // The state as last set, without waiting for the strand. Any thread.
  NetworkChannelState lastKnownState() const;

  // The wait before reconnection attempt `attempt` (1-based).
  static std::chrono::milliseconds reconnectionDelay(std::int64_t attempt);

 private:
  enum class RunState { idle, running, stopped };

  ActiveNetworkChannel(ActorRuntime& runtime, CommunicationChannel channel, Transcript* transcript,
                       GroupMembershipCallback onGroupUpdate, Identity identity);

  void startOnStrand(const QList<DiscoveredService>& services);
  void stopOnStrand();
  void connected(std::uint64_t generation, std::shared_ptr<TranscriptBroadcastClient::EntryStream> stream,
                 std::optional<NetworkEndpoint> endpoint);
  void readNext(std::uint64_t generation, std::shared_ptr<TranscriptBroadcastClient::EntryStream> stream);
  void streamEnded(std::uint64_t generation, std::optional<ClientError> error);
  void handleError(const QString& description);
  void setState(NetworkChannelState state);
  void applyEntry(const QVTranscript::Entry& entry, std::function<void()> then);
  void answerRetry(std::optional<QString> error);

  ActorRuntime& runtime_;
  CommunicationChannel channel_;  // its source's publisher as last known (strand)
  QPointer<Transcript> transcript_;
  const GroupMembershipCallback onGroupUpdate_;
  const Identity identity_;
  std::shared_ptr<spdlog::logger> log_;

  RunState state_ = RunState::idle;
  NetworkChannelState networkState_;
  std::int64_t reconnectionAttempts_ = 0;
  std::shared_ptr<TranscriptBroadcastClient> client_;
  std::uint64_t generation_ = 0;  // of the current connection; older ones are ignored
  QList<DiscoveredService> discoveredServices_;
  std::optional<NetworkEndpoint> lastSuccessfulConnection_;
  boost::asio::basic_waitable_timer<BootClock> reconnectionTimer_;
  bool reconnectionPending_ = false;
  RetryCompletion pendingRetry_;  // answered by the end of the current connection attempt

  mutable std::mutex stateMutex_;
  NetworkChannelState publishedState_;
};

}  // namespace quorvel
