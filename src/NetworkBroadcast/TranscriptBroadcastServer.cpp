/*
 * Runs the publishing gRPC server, decides which subscribers are admitted and passes transcript
 * entries to them. Admitted streams are recorded twice: in their channel's broadcaster, which
 * sends them entries, and in the subscription list, which drives keep-alives and group messages,
 * so removal has to update both. Channels, groups and subscriptions are plain members without
 * locks and rely on the strand; the catalog receives copies for readers on other threads. When
 * channels and groups both change, set the channels first, because a group message lists only
 * channels that already have a broadcaster.
 */
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include "NetworkBroadcast/BroadcastServerCalls.h"
#include "NetworkBroadcast/GrpcProcessSettings.h"
#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include <grpc/grpc.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace quorvel {

namespace {

// Requests are a few short strings; anything large is not ours.
constexpr int kMaxRequestBytes = 64 * 1024;
// Time the closing messages get to reach subscribers before their calls are cut.
constexpr auto kShutdownGrace = std::chrono::milliseconds(300);

// A host containing a colon is an IPv6 literal and needs brackets to separate it from the port:
// "::" with port 5000 becomes "[::]:5000". The host must therefore be given without brackets.
std::string listenAddress(const std::string& host, std::uint16_t port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

}  // namespace

// The stored configuration has been through this, so normalize another configuration before
// comparing it with the server's; otherwise an empty host looks like a change.
TranscriptBroadcastServer::Configuration TranscriptBroadcastServer::Configuration::normalized() const {
  Configuration copy = *this;
  if (copy.host.empty()) copy.host = "0.0.0.0";
  return copy;
}

TranscriptBroadcastServer::BroadcastChannel TranscriptBroadcastServer::BroadcastChannel::make(
    std::string id, std::string name, const LocaleIdentifier& locale, const std::string& password) {
  BroadcastChannel channel{std::move(id), std::move(name), locale.identifier.toStdString(), std::nullopt};
  if (!password.empty()) channel.password = password;
  return channel;
}

std::shared_ptr<TranscriptBroadcastServer> TranscriptBroadcastServer::create(ActorRuntime::Strand strand,
                                                                             Configuration configuration) {
  return std::shared_ptr<TranscriptBroadcastServer>(
      new TranscriptBroadcastServer(std::move(strand), configuration.normalized()));
}

TranscriptBroadcastServer::TranscriptBroadcastServer(ActorRuntime::Strand strand, Configuration configuration)
    : strand_(std::move(strand)),
      configuration_(std::move(configuration)),
      catalog_(std::make_shared<SharingCatalog>(configuration_.machineID, configuration_.machineName,
                                                configuration_.machinePassword)) {}

TranscriptBroadcastServer::~TranscriptBroadcastServer() { shutDownGrpc(); }

// Nothing is stored in the members until the server is listening, so a failed start leaves the
// object stopped and start can be called again. A call while already running returns 0, not the
// bound port.
tl::expected<int, TranscriptBroadcastServer::StartError> TranscriptBroadcastServer::start() {
  if (server_) return 0;
  GrpcProcessSettings::apply();
  auto provider = std::make_unique<TranscriptBroadcastProvider>(weak_from_this(), strand_, catalog_);
  grpc::ServerBuilder builder;
  int boundPort = 0;
  // With a configured port of 0 the system picks a free one, and boundPort receives the actual
  // number during BuildAndStart. It stays 0 if binding fails.
  builder.AddListeningPort(listenAddress(configuration_.host, configuration_.port), grpc::InsecureServerCredentials(),
                           &boundPort);
  // Without this a second server could share the port and take half the calls.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  // Nothing reads the per-connection statistics, and they are kept for every message sent.
  builder.AddChannelArgument(GRPC_ARG_ENABLE_CHANNELZ, 0);
  builder.SetMaxReceiveMessageSize(kMaxRequestBytes);
  builder.RegisterService(provider.get());
  // The callbacks keep this raw pointer. It stays valid when ownership moves to provider_, since
  // moving a unique_ptr does not move the object.
  auto* service = provider.get();
  // This has to come before BuildAndStart, because gRPC accepts completion queues only while the
  // server is being built.
  auto calls = BroadcastServerCalls::create(
      strand_, *provider, builder,
      [service](const sharing::StreamRequest& request, std::shared_ptr<ResponseStream> stream) {
        service->subscribe(request, stream);
      },
      [service](const ResponseStream* ended) { service->unsubscribe(ended); });
  auto server = builder.BuildAndStart();
  if (!server || boundPort == 0) {
    calls->shutDown(server.get(), std::chrono::system_clock::now());
    return tl::make_unexpected(StartError::cannotListen);
  }
  // Calls can arrive from here on, before server_ is set. Subscriptions still find a running
  // server, because their tasks wait on the strand that start is occupying.
  calls->start();
  provider_ = std::move(provider);
  calls_ = std::move(calls);
  server_ = std::move(server);
  std::printf("Transcript broadcast server started on port: %d\n", boundPort);
  std::fflush(stdout);
  return boundPort;
}

// Broadcasters are shut down before gRPC so that their closing messages fall within the grace
// period. The channels are dropped but the groups are kept, so a later start needs setChannels
// again before anyone can be admitted.
void TranscriptBroadcastServer::stop() {
  if (!server_) return;
  for (auto& [id, broadcaster] : channels_) broadcaster->shutdown();
  channels_.clear();
  shutDownGrpc();
}

// Also runs from the destructor, after stop may already have done the work; the null check makes
// the second run harmless. Subscriptions are cleared first, so removals posted while calls drain
// find nothing left to do.
void TranscriptBroadcastServer::shutDownGrpc() {
  for (auto& subscription : subscriptions_) subscription.keepAlive->cancel();
  subscriptions_.clear();
  if (!server_) return;
  // The calls' ends are drained here while the server waits for them.
  calls_->shutDown(server_.get(), std::chrono::system_clock::now() + kShutdownGrace);
  // The server goes first and the provider last: gRPC needs a registered service to outlive its
  // server, and the call callbacks point at the provider.
  server_.reset();
  calls_.reset();
  provider_.reset();
}

// Channels are matched by id. Those no longer listed are shut down, known ones keep their
// subscribers and get new metadata, and the others are created. If an id is listed twice, the
// second entry finds the broadcaster of the first and updates it.
void TranscriptBroadcastServer::setChannels(std::vector<BroadcastChannel> channels) {
  std::set<std::string> wanted;
  for (const auto& channel : channels) wanted.insert(channel.id);

  for (auto it = channels_.begin(); it != channels_.end();) {
    if (wanted.count(it->first) == 0) {
      writing([&] { it->second->shutdown(); });
      const std::string id = it->first;
      subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(),
                                          [&](const Subscription& s) {
                                            if (s.channelID != id) return false;
                                            // The predicate also cancels the timer, as the erased
                                            // subscription is the last place to reach it.
                                            s.keepAlive->cancel();
                                            return true;
                                          }),
                           subscriptions_.end());
      it = channels_.erase(it);
    } else {
      ++it;
    }
  }

  std::vector<SharingCatalog::Channel> catalogChannels;
  for (const auto& channel : channels) {
    ChannelBroadcaster::Metadata metadata{channel.id, channel.name, channel.languageCode, channel.password};
    const auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& e) { return e.first == channel.id; });
    if (it != channels_.end()) {
      it->second->updateMetadata(metadata);
    } else {
      auto created = ChannelBroadcaster::create(strand_, metadata, configuration_.maxConsumersPerChannel);
      // The server owns the broadcaster, so a strong reference here would form a cycle and neither
      // would be freed. A broadcaster that outlives the server still runs its writes, only without
      // batching.
      created->setWriteBatch([weak = weak_from_this()](const std::function<void()>& work) {
        if (auto self = weak.lock()) {
          self->writing(work);
        } else {
          work();
        }
      });
      channels_.emplace_back(channel.id, std::move(created));
    }
  }
  // Built from the broadcasters rather than the argument, so the catalog follows registration
  // order and holds each id once.
  for (const auto& [id, broadcaster] : channels_) {
    const auto& m = broadcaster->metadata();
    catalogChannels.push_back({m.id, m.name, m.languageCode, m.password});
  }
  catalog_->setChannels(std::move(catalogChannels));
}

void TranscriptBroadcastServer::setGroups(std::vector<BroadcastGroup> groups) {
  auto old = std::move(groups_);
  groups_ = std::move(groups);
  std::vector<SharingCatalog::Group> catalogGroups;
  for (const auto& group : groups_) {
    catalogGroups.push_back({group.id, group.name, group.channelIDs, group.colorHex, group.password});
  }
  catalog_->setGroups(std::move(catalogGroups));

  // Only groups present both before and after are compared, and as sets: going from {a, b} to {b,
  // a} sends nothing, while {a, b} to {a} sends an update. A new name, colour or password alone
  // sends no message.
  for (const auto& group : groups_) {
    const auto previous = std::find_if(old.begin(), old.end(), [&](const BroadcastGroup& g) { return g.id == group.id; });
    if (previous == old.end()) continue;
    const std::set<std::string> before(previous->channelIDs.begin(), previous->channelIDs.end());
    const std::set<std::string> after(group.channelIDs.begin(), group.channelIDs.end());
    if (before != after) writing([&] { sendGroupMembershipUpdate(group); });
  }
}

void TranscriptBroadcastServer::sendGroupMembershipUpdate(const BroadcastGroup& group) {
  std::optional<grpc::ByteBuffer> message;
  for (const auto& subscription : subscriptions_) {
    if (subscription.groupID != group.id) continue;
    // Serialized at the first matching subscriber and reused for the rest, so a group without
    // subscribers costs no serialization.
    if (!message) message = ResponseStream::serialize(makeGroupMembershipUpdate(group));
    subscription.stream->send(*message);
  }
}

sharing::StreamResponse TranscriptBroadcastServer::makeGroupMembershipUpdate(const BroadcastGroup& group) const {
  sharing::StreamResponse message;
  auto* update = message.mutable_group_membership_update();
  update->set_group_id(group.id);
  for (const auto& channelID : group.channelIDs) {
    const auto broadcaster = this->broadcaster(channelID);
    // A group may name channels that are not shared at the moment; they are left out of the
    // message.
    if (!broadcaster) continue;
    const auto& m = broadcaster->metadata();
    *update->add_channels() = SharingCatalog::channelInfo({m.id, m.name, m.languageCode, m.password});
  }
  return message;
}

// An entry for an unknown channel is dropped silently.
void TranscriptBroadcastServer::broadcast(QVTranscript::Entry entry, const std::string& channelID) {
  auto found = broadcaster(channelID);
  if (!found) return;
  writing([&] { found->broadcast(std::move(entry)); });
}

// Callers pass lambdas that capture locals by reference, so the work must be finished when this
// returns. Without running calls, such as before start, it runs directly.
void TranscriptBroadcastServer::writing(const std::function<void()>& work) {
  if (calls_) {
    calls_->startingWrites(work);
  } else {
    work();
  }
}

std::shared_ptr<ChannelBroadcaster> TranscriptBroadcastServer::broadcaster(const std::string& channelID) const {
  const auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& e) { return e.first == channelID; });
  return it == channels_.end() ? nullptr : it->second;
}

std::int64_t TranscriptBroadcastServer::consumerCount(const std::string& channelID) const {
  const auto found = broadcaster(channelID);
  return found ? static_cast<std::int64_t>(found->consumerCount()) : 0;
}

std::map<std::string, std::int64_t> TranscriptBroadcastServer::consumerCounts() const {
  std::map<std::string, std::int64_t> counts;
  for (const auto& [id, broadcaster] : channels_) counts[id] = static_cast<std::int64_t>(broadcaster->consumerCount());
  return counts;
}

// A client with one id subscribed to two channels adds 1 to each channel's count but only 1 to
// peers.
SharingSubscribers TranscriptBroadcastServer::subscribers() const {
  SharingSubscribers result;
  result.perChannel = consumerCounts();
  std::set<std::string> machines;
  for (const auto& [id, broadcaster] : channels_) {
    for (const auto& consumer : broadcaster->consumers()) machines.insert(consumer.id);
  }
  result.peers = static_cast<std::int64_t>(machines.size());
  return result;
}

tl::expected<void, BroadcastError> TranscriptBroadcastServer::addConsumer(
    const std::string& channelID, const ConsumerAuth& auth, const std::shared_ptr<ResponseStream>& stream,
    std::optional<std::string> clientName, std::optional<std::string> clientID) {
  // The machine password is checked first, so a caller without it learns neither whether the
  // server is full nor whether the channel exists.
  if (!catalog_->machinePasswordMatches(auth.machinePassword)) {
    return tl::make_unexpected(BroadcastError::authenticationFailed);
  }
  // The total counts streams, not machines: with a limit of 3, channels holding 2 and 1
  // subscribers refuse the next one even if all come from one client.
  std::int64_t total = 0;
  for (const auto& [id, broadcaster] : channels_) total += static_cast<std::int64_t>(broadcaster->consumerCount());
  if (total >= configuration_.maxTotalConsumers) return tl::make_unexpected(BroadcastError::tooManyConsumers);

  const auto channel = broadcaster(channelID);
  if (!channel) return tl::make_unexpected(BroadcastError::channelNotFound);

  // Exactly one further password decides. If the named group contains the channel, only the
  // group's password counts; otherwise the channel's own is required.
  const bool groupRoute = auth.groupID && !auth.groupID->empty() && catalog_->groupContainsChannel(*auth.groupID, channelID);
  const bool admitted = groupRoute ? catalog_->groupPasswordMatches(*auth.groupID, auth.groupPassword)
                                   : catalog_->channelPasswordMatches(channelID, auth.channelPassword);
  if (!admitted) return tl::make_unexpected(BroadcastError::authenticationFailed);

  auto added = channel->addConsumer(stream, std::move(clientName), std::move(clientID));
  if (!added) return tl::make_unexpected(added.error());

  Subscription subscription{stream, channelID, std::nullopt, std::make_shared<Timer>(strand_)};
  if (auth.groupID && !auth.groupID->empty()) subscription.groupID = auth.groupID;
  scheduleKeepAlive(subscription.keepAlive, stream, channelID);
  subscriptions_.push_back(subscription);

  if (subscription.groupID) {
    const auto group = std::find_if(groups_.begin(), groups_.end(),
                                    [&](const BroadcastGroup& g) { return g.id == *subscription.groupID; });
    if (group != groups_.end()) writing([&] { stream->send(makeGroupMembershipUpdate(*group)); });
  }
  return {};
}

// Each run arms one wait and the handler arms the next, whether or not entries were sent
// meanwhile. The default of 30 s fits the client's 60 s silence limit; an interval above that
// limit would make a quiet channel look lost.
void TranscriptBroadcastServer::scheduleKeepAlive(const std::shared_ptr<Timer>& timer,
                                                  std::shared_ptr<ResponseStream> stream, std::string channelID) {
  timer->expires_after(configuration_.keepAliveInterval);
  // The timer stores this handler, so it is captured weakly to avoid owning itself. That also ends
  // the chain when the wait had already completed before cancel: the subscription is gone, the
  // lock fails and nothing is sent.
  timer->async_wait([weakTimer = std::weak_ptr<Timer>(timer), weakSelf = weak_from_this(), stream = std::move(stream),
                     channelID = std::move(channelID)](const boost::system::error_code& error) mutable {
    if (error) return;
    auto self = weakSelf.lock();
    auto timer = weakTimer.lock();
    if (!self || !timer) return;
    sharing::StreamResponse keepAlive;
    keepAlive.mutable_metadata()->set_channel_id(channelID);
    keepAlive.mutable_metadata()->set_is_active(true);
    self->writing([&] { stream->send(std::move(keepAlive)); });
    self->scheduleKeepAlive(timer, std::move(stream), std::move(channelID));
  });
}

// Does nothing for a stream that was refused or whose subscription has already been dropped by
// setChannels or stop, so a call's end can be reported in every case.
void TranscriptBroadcastServer::removeConsumer(const ResponseStream* stream) {
  for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
    if (it->stream.get() == stream) {
      it->keepAlive->cancel();
      if (auto channel = broadcaster(it->channelID)) channel->removeConsumer(stream);
      it = subscriptions_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quorvel
