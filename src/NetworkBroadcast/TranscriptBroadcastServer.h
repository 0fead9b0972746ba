#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Data/SharingSubscribers.h"
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Model/PublisherCapacity.h"
#include "NetworkBroadcast/BroadcastError.h"
#include "NetworkBroadcast/ChannelBroadcaster.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingCatalog.h"
#include "NetworkUtility/BootClock.h"

#include <QString>

#include <boost/asio/basic_waitable_timer.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grpc {
class Server;
}

namespace quorvel {

class BroadcastServerCalls;
class TranscriptBroadcastProvider;

// This machine's end of "transcript_broadcast.TranscriptBroadcast": a plaintext gRPC server,
// one ChannelBroadcaster per shared channel, the shared groups, and the admission of
// subscribers by machine, channel or group password and consumer limits.
// It lives on the strand it is given: every member function must be called there (its owner,
// the channel broadcast service, shares that strand). gRPC's threads only post onto it.
class TranscriptBroadcastServer : public std::enable_shared_from_this<TranscriptBroadcastServer> {
 public:
  struct Configuration {
    std::uint16_t port = 0;
    std::string host = "0.0.0.0";
    std::string machinePassword;  // never logged
    std::string machineID;
    std::string machineName;
    std::int64_t maxConsumersPerChannel = PublisherCapacity::kMaxSubscribersPerChannel;
    std::int64_t maxTotalConsumers = PublisherCapacity::kMaxSubscribers;
    // How often an idle subscriber hears from us, so it can tell a quiet channel from a
    // frozen publisher.
    std::chrono::nanoseconds keepAliveInterval = std::chrono::seconds(30);

    // An empty host means every interface.
    Configuration normalized() const;
    friend bool operator==(const Configuration&, const Configuration&) = default;
  };

  struct BroadcastChannel {
    std::string id;
    std::string name;
    std::string languageCode;
    std::optional<std::string> password;  // an empty password counts as none

    static BroadcastChannel make(std::string id, std::string name, const LocaleIdentifier& locale,
                                 const std::string& password);
    friend bool operator==(const BroadcastChannel&, const BroadcastChannel&) = default;
  };

  struct BroadcastGroup {
    std::string id;
    std::string name;
    std::vector<std::string> channelIDs;
    std::string colorHex;
    std::optional<std::string> password;  // kept as given: empty is still a password
    friend bool operator==(const BroadcastGroup&, const BroadcastGroup&) = default;
  };

  struct ConsumerAuth {
    std::string machinePassword;
    std::optional<std::string> channelPassword;
    std::optional<std::string> groupID;
    std::optional<std::string> groupPassword;
  };

  enum class StartError { cannotListen };

  static constexpr const char* kProtocolVersion = "1.0";

  static std::shared_ptr<TranscriptBroadcastServer> create(ActorRuntime::Strand strand, Configuration configuration);
  ~TranscriptBroadcastServer();

  const Configuration& configuration() const { return configuration_; }
  bool isRunning() const { return server_ != nullptr; }

  // Binds and serves; returns the bound port. No effect when already running.
  tl::expected<int, StartError> start();
  // Closes every channel (subscribers get the closing message), then the gRPC server.
  void stop();

  void setChannels(std::vector<BroadcastChannel> channels);
  void setGroups(std::vector<BroadcastGroup> groups);
  void broadcast(QVTranscript::Entry entry, const std::string& channelID);

  std::int64_t consumerCount(const std::string& channelID) const;
  std::map<std::string, std::int64_t> consumerCounts() const;
  // Counts per channel and the distinct subscribing machines (by client id).
  SharingSubscribers subscribers() const;

  // Admits one subscriber's stream; on success the stream receives the channel's traffic.
  tl::expected<void, BroadcastError> addConsumer(const std::string& channelID, const ConsumerAuth& auth,
                                                 const std::shared_ptr<ResponseStream>& stream,
                                                 std::optional<std::string> clientName,
                                                 std::optional<std::string> clientID);
  // The subscriber's call has ended.
  void removeConsumer(const ResponseStream* stream);

  // Thread-safe: what the one-shot calls answer from.
  const std::shared_ptr<SharingCatalog>& catalog() const { return catalog_; }
  // For tests: the broadcaster of a channel, or null.
  std::shared_ptr<ChannelBroadcaster> broadcaster(const std::string& channelID) const;

  sharing::StreamResponse makeGroupMembershipUpdate(const BroadcastGroup& group) const;

 private:
  using Timer = boost::asio::basic_waitable_timer<BootClock>;

  struct Subscription {
    std::shared_ptr<ResponseStream> stream;
    std::string channelID;
    std::optional<std::string> groupID;
    std::shared_ptr<Timer> keepAlive;
  };

  TranscriptBroadcastServer(ActorRuntime::Strand strand, Configuration configuration);

  void scheduleKeepAlive(const std::shared_ptr<Timer>& timer, std::shared_ptr<ResponseStream> stream,
                         std::string channelID);
  void sendGroupMembershipUpdate(const BroadcastGroup& group);
  // Runs `work`, which starts writes, so that the writes' completions are taken right after it.
  void writing(const std::function<void()>& work);
  void shutDownGrpc();

  ActorRuntime::Strand strand_;
  const Configuration configuration_;
  std::shared_ptr<SharingCatalog> catalog_;
  std::unique_ptr<TranscriptBroadcastProvider> provider_;
  std::shared_ptr<BroadcastServerCalls> calls_;
  std::unique_ptr<grpc::Server> server_;
  std::vector<std::pair<std::string, std::shared_ptr<ChannelBroadcaster>>> channels_;  // in registration order
  std::vector<BroadcastGroup> groups_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quorvel
