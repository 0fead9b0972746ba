#pragma once

#include "CommonHelpers/Actor.h"
#include "CommonHelpers/BoundedStream.h"
#include "DocumentSchema/DocumentTypes.h"
#include "Model/DiscoveredService.h"
#include "Model/NetworkChannelSource.h"
#include "Model/NetworkEndpoint.h"
#include "NetworkBroadcast/ClientError.h"
#include "NetworkBroadcast/SharedChannelInfo.h"
#include "NetworkBroadcast/SharingMessages.h"
#include "NetworkUtility/BootClock.h"
#include "NetworkUtility/StrandClock.h"

#include <QList>
#include <QString>

#include <boost/asio/basic_waitable_timer.hpp>
#include <spdlog/logger.h>
#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace grpc {
class Channel;
}

namespace quorvel {

class MdnsHostResolver;
class SharingConnections;
class StreamTranscriptReader;

// One subscription to one channel another machine shares (alone or as a member of a shared
// group): finds the endpoint, starts StreamTranscript, waits up to 10 s for the publisher's
// confirmation (its channel metadata) and then yields the received entries. Publisher
// errors become ClientError; group membership changes go to a callback. Serves one
// subscription: make a new client for each. Disconnect before dropping it.
class TranscriptBroadcastClient : public Actor, public std::enable_shared_from_this<TranscriptBroadcastClient> {
 public:
  struct Configuration {
    NetworkChannelSource source;
    QString clientName;
    QString clientID;
    // A publisher that sends nothing (no entry, no keep-alive) for this long is taken as
    // lost: two of the publisher's keep-alive intervals.
    std::chrono::nanoseconds silenceLimit = std::chrono::seconds(60);
    // What the silence is measured on.
    std::shared_ptr<StrandClock> clock = StrandClock::system();
  };
  struct ChannelMetadata {
    QString channelID;
    QString channelName;
    QString languageCode;
    bool isActive = false;
    friend bool operator==(const ChannelMetadata&, const ChannelMetadata&) = default;
  };
  struct GroupMembershipUpdate {
    QString groupID;
    QList<SharedChannelInfo> channels;
    friend bool operator==(const GroupMembershipUpdate&, const GroupMembershipUpdate&) = default;
  };
  enum class ConnectionState { disconnected, connected, error };

  // Entries arrive in the publisher's order; the stream ends when the publisher ends the
  // call, or with the error that ended it.
  using EntryStream = BoundedStream<QVTranscript::Entry, ClientError>;
  using ConnectCompletion = std::function<void(tl::expected<std::shared_ptr<EntryStream>, ClientError>)>;
  using GroupMembershipCallback = std::function<void(const GroupMembershipUpdate&)>;

  static constexpr std::chrono::seconds kConfirmationTimeout{10};
  // Entries waiting for a slow reader; beyond this the oldest are dropped.
  static constexpr std::size_t kEntryBuffer = 10'000;

  static std::shared_ptr<TranscriptBroadcastClient> create(ActorRuntime& runtime, Configuration configuration);
  ~TranscriptBroadcastClient() override;

  // Called on the client's strand, never on the main thread.
  void setOnGroupMembershipUpdate(GroupMembershipCallback callback);
  // `done` runs on the client's strand.
  void connect(QList<DiscoveredService> services, std::optional<NetworkEndpoint> cachedConnection,
               ConnectCompletion done);
  // `done` (if any) runs on the client's strand once the call is cancelled.
  void disconnect(std::function<void()> done = {});

  // Readers; thread-safe (they wait for the strand, so never call them on it).
  std::optional<ChannelMetadata> channelMetadata();
  std::optional<NetworkEndpoint> lastResolvedConnection();
  ConnectionState state();

  // Called by the reader on the strand.
  void deliver(std::uint64_t callID, sharing::StreamResponse response);
  void callEnded(std::uint64_t callID, int statusCode, std::string statusMessage);

 private:
  using Timer = boost::asio::basic_waitable_timer<BootClock>;

  TranscriptBroadcastClient(ActorRuntime& runtime, Configuration configuration);

  void connectOnStrand(const QList<DiscoveredService>& services, const std::optional<NetworkEndpoint>& cached,
                       ConnectCompletion done);
  // Starts the call on the next endpoint to try.
  void dial();
  // After a failed attempt: dials the next endpoint when the current one did not answer
  // and another is left (true), else gives up the rest (false).
  bool tryNextEndpoint(const ClientError& error);
  void watchSilence();
  void disconnectOnStrand();
  void finishConnect(tl::expected<void, ClientError> result);
  void handleStreamError(const sharing::StreamError& error);
  void handleGroupMembershipUpdate(const sharing::GroupMembershipUpdate& update);
  // A received entry as the transcript may take it: readable, not empty, its text bounded
  // and dated.
  std::optional<QVTranscript::Entry> receivedEntry(const std::string& bytes);

  const Configuration configuration_;
  // The runtime's: each stream call is registered there while it runs.
  CallsInFlight& calls_;
  // The runtime's: subscriptions to one publisher share its connection.
  SharingConnections& connections_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<EntryStream> stream_;
  std::shared_ptr<grpc::Channel> channel_;
  std::shared_ptr<StreamTranscriptReader> reader_;
  std::uint64_t callID_ = 0;
  ConnectionState state_ = ConnectionState::disconnected;
  std::optional<ChannelMetadata> channelMetadata_;
  std::optional<NetworkEndpoint> lastResolvedConnection_;
  GroupMembershipCallback onGroupMembershipUpdate_;
  ConnectCompletion pendingConnect_;
  std::optional<ClientError> reportedError_;
  Timer confirmationTimer_;
  std::vector<NetworkEndpoint> endpointsToTry_;  // after the current one, in order
  std::unique_ptr<StrandClock::Alarm> silenceAlarm_;
  BootClock::time_point lastHeard_{};
  std::unique_ptr<MdnsHostResolver> mdns_;  // made at the first ".local" host
  std::uint64_t connectAttempts_ = 0;
};

}  // namespace quorvel
