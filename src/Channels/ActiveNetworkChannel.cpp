/*
 * Keeps one remote transcript stream connected and feeds its entries into the local transcript.
 * The calls that change the channel post to its strand, where startOnStrand makes a client,
 * connected begins the reading, and each entry passes through the main thread before the next one
 * is read. A stream that fails or ends goes through streamEnded to handleError, which arms a timer
 * that calls startOnStrand again. A generation number, raised by a start, a stop and a manual
 * retry, turns late callbacks of an abandoned connection into no-ops. After a stop, start is
 * ignored and retryConnection brings the channel back.
 */
#include "Channels/ActiveNetworkChannel.h"

#include "CommonHelpers/MainThread.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntryRecord.h"

#include <boost/asio/bind_executor.hpp>

namespace quorvel {

// The object must be owned by a shared_ptr before any other call, because the methods use
// shared_from_this, which throws without an owner.
std::shared_ptr<ActiveNetworkChannel> ActiveNetworkChannel::create(ActorRuntime& runtime, CommunicationChannel channel,
                                                                   Transcript* transcript,
                                                                   GroupMembershipCallback onGroupUpdate,
                                                                   Identity identity) {
  return std::shared_ptr<ActiveNetworkChannel>(new ActiveNetworkChannel(
      runtime, std::move(channel), transcript, std::move(onGroupUpdate), std::move(identity)));
}

// Connects nothing yet. The timer is built on the strand, so its handler may touch the strand's
// fields without a lock.
ActiveNetworkChannel::ActiveNetworkChannel(ActorRuntime& runtime, CommunicationChannel channel, Transcript* transcript,
                                           GroupMembershipCallback onGroupUpdate, Identity identity)
    : Actor(runtime),
      runtime_(runtime),
      channel_(std::move(channel)),
      transcript_(transcript),
      onGroupUpdate_(std::move(onGroupUpdate)),
      identity_(std::move(identity)),
      log_(Logging::logger("Active Network Channel")),
      reconnectionTimer_(strand()) {
  log_->debug("Created active network channel for {}", channel_.name.toStdString());
}

// The connect callback and the timer hold weak pointers, so an outcome that arrives after this
// finds no channel and is dropped.
ActiveNetworkChannel::~ActiveNetworkChannel() {
  if (client_) client_->disconnect();
}

// Steps by the number of failures in a row, which handleError raises before asking: attempts 1 to
// 29 wait 2 s, 30 to 59 wait 4 s, 60 to 89 wait 8 s, and from 90 on the wait stays at 16 s.
std::chrono::milliseconds ActiveNetworkChannel::reconnectionDelay(std::int64_t attempt) {
  if (attempt < 30) return std::chrono::milliseconds(2000);
  if (attempt < 60) return std::chrono::milliseconds(4000);
  if (attempt < 90) return std::chrono::milliseconds(8000);
  return std::chrono::milliseconds(16000);
}

// Keeps two copies: networkState_ belongs to the strand and is read there without a lock,
// publishedState_ is the one other threads see under the mutex. Call it on the strand, and change
// the state only through here, or the two drift apart.
void ActiveNetworkChannel::setState(NetworkChannelState state) {
  networkState_ = state;
  log_->debug("Update network state for {} to {}", channel_.name.toStdString(), state.text().toStdString());
  std::lock_guard lock(stateMutex_);
  publishedState_ = std::move(state);
}

// Needs just the mutex, so it does not wait for work queued on the strand, unlike networkState().
NetworkChannelState ActiveNetworkChannel::lastKnownState() const {
  std::lock_guard lock(stateMutex_);
  return publishedState_;
}

NetworkChannelState ActiveNetworkChannel::networkState() {
  return runSync([this] { return networkState_; });
}

std::int64_t ActiveNetworkChannel::reconnectionAttempts() {
  return runSync([this] { return reconnectionAttempts_; });
}

void ActiveNetworkChannel::start(QList<DiscoveredService> services) {
  post([self = shared_from_this(), services = std::move(services)] {
    if (self->reconnectionPending_) {
      // Every write of the configuration starts its channels again: one waiting out its
      // back-off keeps waiting, or a refusing publisher would be asked at every write.
      self->discoveredServices_ = services;
      self->log_->debug("Skipping start - waiting to reconnect {}", self->channel_.name.toStdString());
      return;
    }
    self->startOnStrand(services);
  });
}

// A connection already running is left as it is; the new identity is used by the next
// startOnStrand. Only a channel waiting out its back-off is started at once, and an unchanged
// identity returns early so that repeated calls cannot cut that wait short.
void ActiveNetworkChannel::updatePublisher(QString machineID, QString machineName) {
  post([self = shared_from_this(), machineID = std::move(machineID), machineName = std::move(machineName)] {
    auto* source = std::get_if<NetworkChannelSource>(&self->channel_.source);
    if (!source || (source->machineID == machineID && source->machineName == machineName)) return;
    source->machineID = machineID;
    source->machineName = machineName;
    self->log_->debug("Publisher of {} is now known as {}", self->channel_.name.toStdString(), machineName.toStdString());
    if (self->state_ == RunState::idle && self->reconnectionPending_) {
      // It may be found now where it was not.
      self->reconnectionTimer_.cancel();
      self->reconnectionPending_ = false;
      self->startOnStrand(self->discoveredServices_);
    }
  });
}

// Every way of starting ends here, and it goes on only from idle. The list is stored before the
// checks, so even a skipped start leaves the newest services for the next attempt.
void ActiveNetworkChannel::startOnStrand(const QList<DiscoveredService>& services) {
  discoveredServices_ = services;
  const auto* source = std::get_if<NetworkChannelSource>(&channel_.source);
  if (!source) {
    log_->error("start called on non-network channel");
    return;
  }
  if (state_ == RunState::running) {
    log_->debug("Skipping start - already running {}", channel_.name.toStdString());
    return;
  }
  if (state_ == RunState::stopped) {
    log_->debug("Skipping start - channel has been stopped {}", channel_.name.toStdString());
    return;
  }
  state_ = RunState::running;
  // A retry keeps saying why the last attempt failed until this one has an outcome.
  if (!networkState_.isReconnecting()) setState({NetworkChannelState::Connecting{}});
  log_->info("Starting network channel '{}' from {}", channel_.name.toStdString(),
             source->machineName.toStdString());

  // streamEnded leaves the ended client in place, so a reconnection finds it here.
  if (client_) {
    log_->debug("Disconnecting previous client before creating new one");
    client_->disconnect();
    client_.reset();
  }
  reconnectionTimer_.cancel();
  reconnectionPending_ = false;

  // Marks everything this attempt will report. If attempt 3 is pending when a manual retry comes,
  // the retry raises the number to 4 and its start to 5, so a late result carrying 3 no longer
  // matches.
  const std::uint64_t generation = ++generation_;
  client_ = TranscriptBroadcastClient::create(
      runtime_, {*source, identity_.clientName, identity_.clientID});
  client_->setOnGroupMembershipUpdate(onGroupUpdate_);
  std::weak_ptr<TranscriptBroadcastClient> weakClient = client_;
  // The callback captures weak pointers, so a pending connection does not keep the channel alive.
  // The outcome is posted to the channel's own strand before any of its fields are touched.
  client_->connect(services, lastSuccessfulConnection_,
                   [weak = weak_from_this(), weakClient, generation, strand = strand()](auto result) {
                     // On the client's strand: its endpoint can be read directly.
                     std::optional<NetworkEndpoint> endpoint;
                     if (auto client = weakClient.lock(); client && result) endpoint = client->lastResolvedConnection();
                     boost::asio::post(strand, [weak, generation, result = std::move(result), endpoint] {
                       auto self = weak.lock();
                       if (!self) return;
                       if (result) {
                         self->connected(generation, *result, endpoint);
                       } else {
                         self->streamEnded(generation, result.error());
                       }
                     });
                   });
}

// Ends an attempt successfully. The failure count returns to 0, so the next loss waits the
// shortest delay again, and state_ stays running for as long as the stream is read.
void ActiveNetworkChannel::connected(std::uint64_t generation,
                                     std::shared_ptr<TranscriptBroadcastClient::EntryStream> stream,
                                     std::optional<NetworkEndpoint> endpoint) {
  if (generation != generation_) return;
  if (endpoint) {
    // Handed to the next connect along with the discovered services; neither a stop nor a retry
    // clears it.
    lastSuccessfulConnection_ = endpoint;
    log_->debug("Cached successful connection {}:{}", endpoint->host.toStdString(), endpoint->port);
  }
  setState({NetworkChannelState::Connected{}});
  answerRetry(std::nullopt);
  log_->debug("reset reconnect state for {}", channel_.name.toStdString());
  reconnectionAttempts_ = 0;
  log_->info("Network stream connected for {}", channel_.name.toStdString());
  readNext(generation, std::move(stream));
}

// Reads one entry and ends; the next read is started from applyEntry's continuation, so entries
// reach the transcript in stream order and at most one is in flight.
void ActiveNetworkChannel::readNext(std::uint64_t generation,
                                   std::shared_ptr<TranscriptBroadcastClient::EntryStream> stream) {
  stream->asyncNext(boost::asio::bind_executor(
      strand(), [weak = weak_from_this(), generation, stream](boost::system::error_code error,
                                                              std::optional<QVTranscript::Entry> entry) mutable {
        auto self = weak.lock();
        if (!self || generation != self->generation_ || error) return;
        // No entry means the stream is over; its error, if it has one, tells a failure from a
        // normal end.
        if (!entry) {
          self->streamEnded(generation, stream->error());
          return;
        }
        self->log_->debug("Received entry: {}", privateValue(entry->text()));
        // The next entry is read only once this one is in the transcript.
        self->applyEntry(*entry, [weak, generation, stream]() mutable {
          // Checked again because a stop or retry may have run while the entry was on the main
          // thread.
          if (auto owner = weak.lock(); owner && generation == owner->generation_) owner->readNext(generation, stream);
        });
      }));
}

// Copies what it needs out of the entry first, since the reference does not outlive the caller's
// handler. `then` runs on the strand even when the transcript is gone, so reading goes on.
void ActiveNetworkChannel::applyEntry(const QVTranscript::Entry& entry, std::function<void()> then) {
  const QDateTime date = TranscriptEntryRecord::fromTimestamp(entry.has_date() ? &entry.date() : nullptr);
  const QString text = QString::fromStdString(entry.text());
  const bool inProgress = entry.partial();
  const auto source = TranscriptEntryRecord::fromEntrySource(static_cast<int>(entry.source()));
  postToMain([transcript = transcript_, date, text, inProgress, channelID = channel_.id, source,
              strand = strand(), then = std::move(then)]() mutable {
    // Entries of every remote channel of a group go under this one local channel.
    if (transcript) transcript->addOrUpdateEntry(date, text, inProgress, channelID, source);
    boost::asio::post(strand, std::move(then));
  });
}

// Takes both failed connects and streams that end later. state_ must be idle before handleError,
// because the restart it schedules is refused while the channel counts as running.
void ActiveNetworkChannel::streamEnded(std::uint64_t generation, std::optional<ClientError> error) {
  if (generation != generation_) return;  // a superseded connection
  log_->debug("Resetting state to idle for {}", channel_.name.toStdString());
  state_ = RunState::idle;
  // A publisher that closes normally is treated as a lost connection, so the channel reconnects
  // then too.
  if (!error) {
    log_->info("Network stream ended normally for {}", channel_.name.toStdString());
    const auto description = ClientError{ClientError::Kind::connectionLost, {}}.description();
    answerRetry(description);
    handleError(description);
    return;
  }
  if (runtime_.callsInFlight().closed()) {
    // The program quits and cancelled it: nothing failed and nothing is to be retried.
    log_->debug("Network stream of {} ended as the program quits: {}", channel_.name.toStdString(),
                error->description().toStdString());
    // Whoever asked for the retry still gets an answer, though no new attempt follows.
    answerRetry(error->description());
    return;
  }
  log_->error("Network connection failed: {}", error->description().toStdString());
  answerRetry(error->description());
  handleError(error->description());
}

// Publishes the error and at once replaces it with the reconnecting state, which carries the same
// description and the attempt number.
void ActiveNetworkChannel::handleError(const QString& description) {
  if (state_ == RunState::stopped) {
    log_->debug("Skipping reconnection - channel has been stopped {}", channel_.name.toStdString());
    return;
  }
  log_->error("Network error for {}: {} [services: {}, cached: {}]", channel_.name.toStdString(),
              description.toStdString(), discoveredServices_.size(), lastSuccessfulConnection_.has_value());
  setState({NetworkChannelState::Error{description}});
  ++reconnectionAttempts_;
  setState({NetworkChannelState::Reconnecting{reconnectionAttempts_, description}});
  const auto delay = reconnectionDelay(reconnectionAttempts_);
  log_->info("Scheduling reconnection attempt #{} in {:f}s for {}", reconnectionAttempts_,
             std::chrono::duration<double>(delay).count(), channel_.name.toStdString());
  reconnectionPending_ = true;
  reconnectionTimer_.expires_after(delay);
  // The name is captured separately so that the message can still be logged once the channel is
  // gone.
  reconnectionTimer_.async_wait([weak = weak_from_this(), name = channel_.name](const boost::system::error_code& error) {
    auto self = weak.lock();
    if (!self) {
      Logging::logger("Active Network Channel")->debug("{} has been released! Can't reconnect", name.toStdString());
      return;
    }
    // Cancelling cannot recall a handler that is already queued without an error; the flag,
    // cleared wherever the timer is cancelled, stops that one.
    if (error || !self->reconnectionPending_) {
      self->log_->debug("Reconnection cancelled for {}", name.toStdString());
      return;
    }
    self->reconnectionPending_ = false;
    self->log_->info("Attempting to reconnect channel '{}'", name.toStdString());
    self->startOnStrand(self->discoveredServices_);
  });
}

// The idle check matters because a retry under way still shows as reconnecting; without it, new
// services would log an immediate connection that startOnStrand then skips. The failure count is
// kept, so a further failure continues the back-off.
void ActiveNetworkChannel::updateDiscoveredServices(QList<DiscoveredService> services) {
  post([self = shared_from_this(), services = std::move(services)] {
    self->discoveredServices_ = services;
    self->log_->debug("Updated discovered services for channel {}", self->channel_.name.toStdString());
    if (self->networkState_.isReconnecting() && self->state_ == RunState::idle) {
      self->log_->info("New services discovered while reconnecting, attempting immediate connection for {}",
                       self->channel_.name.toStdString());
      self->reconnectionTimer_.cancel();
      self->reconnectionPending_ = false;
      self->startOnStrand(services);
    }
  });
}

// `done` may be empty; otherwise it runs on the strand once the client has been dropped.
void ActiveNetworkChannel::stop(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    self->stopOnStrand();
    if (done) done();
  });
}

// Reports a manual retry's outcome, with no error meaning success. The callback is taken out
// before it is called, so it runs at most once, and without a pending retry nothing happens.
void ActiveNetworkChannel::answerRetry(std::optional<QString> error) {
  if (auto done = std::exchange(pendingRetry_, nullptr)) done(std::move(error));
}

void ActiveNetworkChannel::stopOnStrand() {
  log_->debug("Stopping network channel");
  answerRetry(QStringLiteral("The channel was stopped"));
  reconnectionTimer_.cancel();
  reconnectionPending_ = false;
  reconnectionAttempts_ = 0;
  setState({NetworkChannelState::Disconnected{}});
  // Raised before disconnecting, so that whatever the dropped client still reports cannot schedule
  // a reconnection.
  ++generation_;
  if (client_) client_->disconnect();
  client_.reset();
  state_ = RunState::stopped;
  log_->debug("Network channel stopped");
}

// Abandons whatever is running or waiting and connects at once, also after a stop, since it sets
// the state back to idle. `done` hears the outcome of this one attempt; the automatic
// reconnections after a failure are not reported to it.
void ActiveNetworkChannel::retryConnection(RetryCompletion done) {
  post([self = shared_from_this(), done = std::move(done)]() mutable {
    self->log_->info("Manual retry requested for {}", self->channel_.name.toStdString());
    // An earlier retry's attempt is abandoned for this one.
    self->answerRetry(QStringLiteral("Superseded by another retry"));
    self->reconnectionTimer_.cancel();
    self->reconnectionPending_ = false;
    self->reconnectionAttempts_ = 0;
    ++self->generation_;
    if (self->client_) self->client_->disconnect();
    self->client_.reset();
    self->state_ = RunState::idle;
    // Stored after the earlier retry was answered, so that one gets the superseded message, and
    // before the start, so the outcome finds the new callback.
    self->pendingRetry_ = std::move(done);
    self->startOnStrand(self->discoveredServices_);
    self->log_->info("Manual retry initiated for {}", self->channel_.name.toStdString());
  });
}

}  // namespace quorvel
