#include "NetworkBroadcast/TranscriptBroadcastClient.h"

#include "CommonHelpers/ClockJumpDetector.h"
#include "Logging/Logging.h"
#include "Model/NetworkHostValidation.h"
#include "Model/ConfigurationLimits.h"
#include "NetworkBroadcast/MdnsHostResolver.h"
#include "NetworkBroadcast/PeerText.h"
#include "NetworkBroadcast/SharingConnections.h"
#include "NetworkBroadcast/StreamTranscriptReader.h"

#include <google/protobuf/util/time_util.h>
#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <future>
#include <utility>

namespace quorvel {

namespace {

QString unresolvedReason(const NetworkChannelSource& source, qsizetype serviceCount) {
  if (!source.connection) return QStringLiteral("No connection configured");
  if (const auto* bonjour = std::get_if<NetworkChannelSource::BonjourConnection>(&*source.connection)) {
    return QStringLiteral("Bonjour service '%1' not found in %2 discovered service(s)")
        .arg(bonjour->machineID)
        .arg(serviceCount);
  }
  return QStringLiteral("No usable host or port");
}

ClientError mapStreamError(const sharing::StreamError& error) {
  using Kind = ClientError::Kind;
  switch (error.code()) {
    case sharing::StreamError::AUTH_FAILED: return {Kind::authenticationFailed, {}};
    case sharing::StreamError::CHANNEL_NOT_FOUND: return {Kind::channelNotFound, {}};
    case sharing::StreamError::CHANNEL_NOT_SHARED: return {Kind::channelNotShared, {}};
    case sharing::StreamError::CONNECTION_LOST: return {Kind::connectionLost, {}};
    default: return {Kind::unknown, QString::fromStdString(error.message())};
  }
}

// A refusal of the call itself, in the words the subscriber understands.
ClientError mapStatus(int code, const std::string& message, const QString& peer) {
  using Kind = ClientError::Kind;
  switch (static_cast<grpc::StatusCode>(code)) {
    case grpc::StatusCode::PERMISSION_DENIED:
    case grpc::StatusCode::UNAUTHENTICATED: return {Kind::authenticationFailed, {}};
    case grpc::StatusCode::NOT_FOUND: return {Kind::channelNotFound, {}};
    default: return ClientError::undelivered(code, message, peer);
  }
}

// A failure that may be the address's or the connection's rather than the publisher's answer.
bool unanswered(const ClientError& error) {
  return error.kind == ClientError::Kind::timeout || error.kind == ClientError::Kind::transport ||
         error.kind == ClientError::Kind::connectionRefused || error.kind == ClientError::Kind::unreachable;
}

}  // namespace

std::shared_ptr<TranscriptBroadcastClient> TranscriptBroadcastClient::create(ActorRuntime& runtime,
                                                                             Configuration configuration) {
  return std::shared_ptr<TranscriptBroadcastClient>(new TranscriptBroadcastClient(runtime, std::move(configuration)));
}

TranscriptBroadcastClient::TranscriptBroadcastClient(ActorRuntime& runtime, Configuration configuration)
    : Actor(runtime),
      configuration_(std::move(configuration)),
      calls_(runtime.callsInFlight()),
      connections_(SharingConnections::of(runtime)),
      log_(Logging::logger("Broadcast Client")),
      stream_(std::make_shared<EntryStream>(kEntryBuffer)),
      confirmationTimer_(strand()) {}

TranscriptBroadcastClient::~TranscriptBroadcastClient() {
  if (reader_) reader_->cancel();
}

void TranscriptBroadcastClient::setOnGroupMembershipUpdate(GroupMembershipCallback callback) {
  post([self = shared_from_this(), callback = std::move(callback)]() mutable {
    self->onGroupMembershipUpdate_ = std::move(callback);
  });
}

void TranscriptBroadcastClient::connect(QList<DiscoveredService> services,
                                        std::optional<NetworkEndpoint> cachedConnection, ConnectCompletion done) {
  post([self = shared_from_this(), services = std::move(services), cached = std::move(cachedConnection),
        done = std::move(done)]() mutable { self->connectOnStrand(services, cached, std::move(done)); });
}

void TranscriptBroadcastClient::connectOnStrand(const QList<DiscoveredService>& services,
                                                const std::optional<NetworkEndpoint>& cached, ConnectCompletion done) {
  ++connectAttempts_;  // a lookup still under way for an earlier attempt is ignored
  if (state_ == ConnectionState::connected) disconnectOnStrand();
  if (pendingConnect_) {
    auto superseded = std::move(pendingConnect_);
    pendingConnect_ = nullptr;
    superseded(tl::make_unexpected(ClientError{ClientError::Kind::notConnected, {}}));
  }

  // The host may come from another machine's announcement or from a person: dial only
  // something that is a host name or an address.
  auto acceptable = [](const NetworkEndpoint& endpoint) {
    return isDialableNetworkEndpoint(endpoint.host, endpoint.port);
  };
  const auto resolved = configuration_.source.resolvedEndpoints(services);
  std::vector<NetworkEndpoint> endpoints;
  for (const auto& endpoint : resolved) {
    if (acceptable(endpoint)) endpoints.push_back(endpoint);
  }
  if (resolved.isEmpty()) {
    if (!cached) {
      done(tl::make_unexpected(ClientError::unresolved(unresolvedReason(configuration_.source, services.size()))));
      return;
    }
    log_->info("Bonjour resolution failed, using cached connection {}:{}", cached->host.toStdString(),
               cached->port);
    if (acceptable(*cached)) endpoints.push_back(*cached);
  }
  if (endpoints.empty()) {
    done(tl::make_unexpected(ClientError::unresolved(QStringLiteral("Invalid host or port"))));
    return;
  }
  pendingConnect_ = std::move(done);
  const auto named = MdnsHostResolver::firstMdnsEndpoint(endpoints);
  if (!named) {
    endpointsToTry_ = std::move(endpoints);
    dial();
    return;
  }
  // A ".local" name is looked up over multicast DNS first; its addresses are dialled in
  // its place, in the order discovered machines' addresses are.
  const NetworkEndpoint name = *named;
  // A call in flight like the stream itself: quitting drops the resolver, which ends its
  // lookups, and waits until Avahi's thread has let go of this one.
  auto registration = calls_.add([weak = weak_from_this(), strand = strand()] {
    boost::asio::post(strand, [weak] {
      if (auto self = weak.lock()) self->mdns_.reset();
    });
  });
  if (!registration) {
    finishConnect(tl::make_unexpected(ClientError::cancelled()));
    return;
  }
  if (!mdns_) mdns_ = std::make_unique<MdnsHostResolver>();
  mdns_->resolve(name.host, [weak = weak_from_this(), strand = strand(), endpoints, name, attempt = connectAttempts_,
                             registration = std::move(registration)](QStringList addresses) {
    boost::asio::post(strand, [weak, endpoints, name, attempt, addresses = std::move(addresses)] {
      auto self = weak.lock();
      if (!self || self->connectAttempts_ != attempt || !self->pendingConnect_) return;
      const auto ordered = MdnsHostResolver::withAddresses(endpoints, name, addresses);
      if (ordered.isEmpty()) {
        self->finishConnect(tl::make_unexpected(
            ClientError::unresolved(QStringLiteral("No address found for %1").arg(name.host))));
        return;
      }
      self->endpointsToTry_.assign(ordered.begin(), ordered.end());
      self->dial();
    });
  });
}

void TranscriptBroadcastClient::dial() {
  const NetworkEndpoint endpoint = endpointsToTry_.front();
  endpointsToTry_.erase(endpointsToTry_.begin());
  channel_ = connections_.connection(endpoint.host, static_cast<std::uint16_t>(endpoint.port));
  lastResolvedConnection_ = endpoint;

  const auto& source = configuration_.source;
  sharing::StreamRequest request;
  request.set_channel_id(source.channelID.toStdString());
  request.set_machine_password(source.machinePassword.toStdString());
  request.set_channel_password(source.channelPassword.toStdString());
  request.set_client_name(configuration_.clientName.toStdString());
  request.set_client_id(configuration_.clientID.toStdString());
  request.set_group_password(source.groupPassword.toStdString());
  request.set_group_id(source.groupID.toStdString());

  reportedError_.reset();
  reader_ = StreamTranscriptReader::start(channel_, std::move(request), weak_from_this(), strand(), calls_, ++callID_);
  state_ = ConnectionState::connected;

  confirmationTimer_.expires_after(kConfirmationTimeout);
  confirmationTimer_.async_wait([weak = weak_from_this(), callID = callID_](const boost::system::error_code& error) {
    if (error) return;
    auto self = weak.lock();
    if (!self || self->callID_ != callID || !self->pendingConnect_) return;
    const ClientError timeout{ClientError::Kind::timeout,
                              ClientError::peer(self->lastResolvedConnection_->host, self->lastResolvedConnection_->port)};
    self->connections_.retire(self->channel_);
    if (self->tryNextEndpoint(timeout)) return;
    self->disconnectOnStrand();
    self->finishConnect(tl::make_unexpected(timeout));
  });
}

bool TranscriptBroadcastClient::tryNextEndpoint(const ClientError& error) {
  // Only an address that did not answer gives way to the next; a publisher's refusal is final.
  if (!unanswered(error) || !pendingConnect_ || endpointsToTry_.empty()) {
    endpointsToTry_.clear();
    return false;
  }
  log_->info("No answer from {}, trying the next address",
             lastResolvedConnection_ ? lastResolvedConnection_->host.toStdString() : std::string());
  if (reader_) reader_->cancel();
  reader_.reset();
  dial();
  return true;
}

void TranscriptBroadcastClient::watchSilence() {
  const auto due = lastHeard_ + configuration_.silenceLimit;
  silenceAlarm_ = configuration_.clock->arm(strand(), due, [weak = weak_from_this(), callID = callID_, due] {
    auto self = weak.lock();
    if (!self || self->callID_ != callID || self->state_ != ConnectionState::connected) return;
    const auto now = self->configuration_.clock->now();
    if (ClockJumpDetector::ranLate(now - due)) {
      // This process was stopped or the machine slept: the time says nothing of the publisher.
      self->log_->info("The silence check ran {} ms late: counting the silence again",
                       std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count());
      self->lastHeard_ = now;
    }
    if (now - self->lastHeard_ < self->configuration_.silenceLimit) {
      self->watchSilence();
      return;
    }
    self->log_->warn("Nothing from the publisher for {} s: the stream is taken as lost",
                     std::chrono::duration_cast<std::chrono::seconds>(self->configuration_.silenceLimit).count());
    const ClientError lost{ClientError::Kind::connectionLost, {}};
    // The connection may be half-open: the next subscription dials a new one.
    self->connections_.retire(self->channel_);
    self->state_ = ConnectionState::error;
    self->reportedError_ = lost;
    if (self->reader_) self->reader_->cancel();
    self->stream_->finish(lost);
  });
}

void TranscriptBroadcastClient::finishConnect(tl::expected<void, ClientError> result) {
  confirmationTimer_.cancel();
  if (!pendingConnect_) return;
  auto done = std::move(pendingConnect_);
  pendingConnect_ = nullptr;
  if (result) {
    done(stream_);
  } else {
    done(tl::make_unexpected(result.error()));
  }
}

void TranscriptBroadcastClient::deliver(std::uint64_t callID, sharing::StreamResponse response) {
  if (callID != callID_ || state_ != ConnectionState::connected) return;
  lastHeard_ = configuration_.clock->now();
  switch (response.response_type_case()) {
    case sharing::StreamResponse::kEntry: {
      if (auto entry = receivedEntry(response.entry().entry_data())) stream_->push(std::move(*entry));
      break;
    }
    case sharing::StreamResponse::kMetadata: {
      const auto& m = response.metadata();
      ChannelMetadata received{PeerText::name(m.channel_id()), PeerText::label(m.channel_name()),
                               PeerText::name(m.language_code()), m.is_active()};
      // A keep-alive names only the channel: what it leaves empty stays as the greeting said.
      if (channelMetadata_) {
        if (received.channelName.isEmpty()) received.channelName = channelMetadata_->channelName;
        if (received.languageCode.isEmpty()) received.languageCode = channelMetadata_->languageCode;
      }
      channelMetadata_ = std::move(received);
      if (pendingConnect_) {
        endpointsToTry_.clear();
        watchSilence();
      }
      finishConnect({});
      break;
    }
    case sharing::StreamResponse::kError: handleStreamError(response.error()); break;
    case sharing::StreamResponse::kGroupMembershipUpdate:
      handleGroupMembershipUpdate(response.group_membership_update());
      break;
    case sharing::StreamResponse::RESPONSE_TYPE_NOT_SET: break;
  }
}

void TranscriptBroadcastClient::handleStreamError(const sharing::StreamError& error) {
  log_->error("handle stream error: {}", error.message());
  state_ = ConnectionState::error;
  if (reader_) reader_->cancel();
  const auto mapped = mapStreamError(error);
  log_->error("client error: {}", mapped.description().toStdString());
  reportedError_ = mapped;
  stream_->finish(mapped);
  finishConnect(tl::make_unexpected(mapped));
}

std::optional<QVTranscript::Entry> TranscriptBroadcastClient::receivedEntry(const std::string& bytes) {
  QVTranscript::Entry entry;
  if (!entry.ParseFromString(bytes)) {
    log_->warn("Dropped an entry that could not be read ({} bytes)", bytes.size());
    return std::nullopt;
  }
  // Nothing to show: an empty line would only stand in the transcript.
  if (entry.text().empty()) return std::nullopt;
  // Cleaned first: a marked control takes more bytes than it did.
  PeerText::cleanEntryText(*entry.mutable_text());
  if (PeerText::boundEntryText(*entry.mutable_text())) {
    log_->warn("Cut a received entry to {} bytes", entry.text().size());
  }
  // Undated, it would be placed in 1970: it is dated when it arrives, to the millisecond like
  // any entry (protobuf's own current time has whole seconds only).
  if (!entry.has_date() || (entry.date().seconds() == 0 && entry.date().nanos() == 0)) {
    const auto arrived = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    *entry.mutable_date() = google::protobuf::util::TimeUtil::MillisecondsToTimestamp(arrived.count());
  }
  return entry;
}

void TranscriptBroadcastClient::handleGroupMembershipUpdate(const sharing::GroupMembershipUpdate& update) {
  if (!ConfigurationLimits::itemsFit(update.channels_size())) {
    log_->error("Refused a group membership update of {} channels: a configuration holds at most {}",
                update.channels_size(), ConfigurationLimits::kMaximumItems);
    return;
  }
  GroupMembershipUpdate converted{PeerText::name(update.group_id()), {}};
  for (const auto& channel : update.channels()) converted.channels.append(SharedChannelInfo::fromMessage(channel));
  if (onGroupMembershipUpdate_) onGroupMembershipUpdate_(converted);
}

void TranscriptBroadcastClient::callEnded(std::uint64_t callID, int statusCode, std::string statusMessage) {
  if (callID != callID_) return;
  reader_.reset();
  // Left to the subscriptions still streaming over it; it goes with the last.
  const auto channel = std::exchange(channel_, nullptr);
  if (statusCode == static_cast<int>(grpc::StatusCode::OK)) {
    log_->info("Stream ended gracefully, signaling to consumer");
    stream_->finish();
    if (pendingConnect_) finishConnect(tl::make_unexpected(ClientError{ClientError::Kind::connectionLost, {}}));
    disconnectOnStrand();
    return;
  }
  // Ended by us: by a disconnect, or cancelled with every call in flight as the program quits
  // (its owner stops the subscription next). Neither is a failure, nor a reason to reconnect.
  const bool quitting = statusCode == static_cast<int>(grpc::StatusCode::CANCELLED) && calls_.closed();
  if ((state_ == ConnectionState::disconnected && !pendingConnect_) || quitting) {
    log_->debug("Stream ended by this program: {}", statusMessage);
    // At quit the owner has not disconnected yet: its entry stream and a connect it awaits end
    // here, as cancelled, or they would wait (and keep this client) for ever.
    if (quitting) {
      stream_->finish(ClientError::cancelled());
      if (pendingConnect_) finishConnect(tl::make_unexpected(ClientError::cancelled()));
      disconnectOnStrand();
    }
    return;
  }
  log_->error("Stream error: {}", statusMessage);
  const auto failure =
      reportedError_ ? *reportedError_
                     : mapStatus(statusCode, statusMessage,
                                 lastResolvedConnection_ ? ClientError::peer(lastResolvedConnection_->host,
                                                                             lastResolvedConnection_->port)
                                                         : QString());
  if (unanswered(failure)) connections_.retire(channel);
  if (!reportedError_ && tryNextEndpoint(failure)) return;
  state_ = ConnectionState::error;
  stream_->finish(failure);
  // A refused subscription is reported at once rather than after the confirmation time-out.
  finishConnect(tl::make_unexpected(failure));
}

void TranscriptBroadcastClient::disconnect(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    self->disconnectOnStrand();
    if (self->pendingConnect_) {
      self->finishConnect(tl::make_unexpected(ClientError{ClientError::Kind::notConnected, {}}));
    }
    if (done) done();
  });
}

void TranscriptBroadcastClient::disconnectOnStrand() {
  state_ = ConnectionState::disconnected;
  silenceAlarm_.reset();
  if (reader_) reader_->cancel();
  channel_.reset();  // the reader holds it until its call has ended
  channelMetadata_.reset();
  // A subscription ended by its owner ends its entry stream too.
  stream_->finish(ClientError{ClientError::Kind::notConnected, {}});
}

std::optional<TranscriptBroadcastClient::ChannelMetadata> TranscriptBroadcastClient::channelMetadata() {
  return runSync([this] { return channelMetadata_; });
}

std::optional<NetworkEndpoint> TranscriptBroadcastClient::lastResolvedConnection() {
  return runSync([this] { return lastResolvedConnection_; });
}

TranscriptBroadcastClient::ConnectionState TranscriptBroadcastClient::state() {
  return runSync([this] { return state_; });
}

}  // namespace quorvel
