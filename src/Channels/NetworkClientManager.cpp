/*
 * Keeps one running channel per configured network source and brings that set in line with each
 * new configuration. The public methods hand their work to the strand of an inner core, which
 * holds the channel map, the discovery stream and the last path status, so these need no lock.
 * Discovered services and path changes arrive on the same strand and are passed on to the
 * channels, which do the connecting themselves. The group membership callback has to be set before
 * the first configuration, because a channel is given it only on creation.
 */
#include "Channels/NetworkClientManager.h"

#include <QSet>

#include "CommonHelpers/Actor.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "NetworkUtility/BootClock.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/bind_executor.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace quorvel {

namespace {

// What is asked of the publisher and where. A changed endpoint (a manual host or port, or
// another announced machine) counts: a channel kept on its old endpoint would never reach the
// moved publisher. The publisher's machine ID and name do not: they are learned from its own
// answer while the subscription runs, and restarting for them would subscribe every channel
// a second time (a group's members all at once).
bool sameSubscription(const NetworkChannelSource& a, const NetworkChannelSource& b) {
  return a.channelID == b.channelID && a.machinePassword == b.machinePassword &&
         a.channelPassword == b.channelPassword && a.groupID == b.groupID && a.groupPassword == b.groupPassword &&
         a.connection == b.connection;
}

std::string idText(const QUuid& id) { return UuidRawValue::toText(id).toStdString(); }

}  // namespace

// Shared ownership lets posted tasks hold the core, so work still queued when the manager is
// destroyed finds its state intact.
class NetworkClientManager::Core : public Actor, public std::enable_shared_from_this<Core> {
 public:
  Core(ActorRuntime& runtime, Transcript& transcript, std::shared_ptr<BonjourDiscovery> discovery,
       ActiveNetworkChannel::Identity identity)
      : Actor(runtime),
        runtime_(runtime),
        transcript_(&transcript),
        discovery_(std::move(discovery)),
        identity_(std::move(identity)),
        log_(Logging::logger("Network Client Manager")),
        restoreTimer_(strand()) {
    log_->debug("Created network client manager");
  }

  void monitorAvailableServices() {
    log_->debug("monitor available services");
    // The stream is opened before the current list is read, so a change between the two steps
    // falls to the stream instead of being missed by both.
    stream_ = discovery_->servicesStream();
    updateDiscoveredServices(discovery_->services());
    readNextList(stream_);
  }

  void readNextList(const std::shared_ptr<BonjourDiscovery::ServicesStream>& stream) {
    // The stream keeps the pending read, so the read holds it weakly: a strong hold would keep
    // both alive once this core is gone.
    stream->asyncNext(boost::asio::bind_executor(
        strand(), [weak = weak_from_this(), weakStream = std::weak_ptr(stream)](
                      boost::system::error_code error, std::optional<QList<DiscoveredService>> list) {
          auto self = weak.lock();
          auto stream = weakStream.lock();
          // A read that belongs to a replaced stream is dropped here, so only the current stream
          // keeps a read loop going. An error ends the loop too, as nothing issues the next read.
          if (!self || error || !stream || self->stream_ != stream) return;
          if (!list) {
            self->log_->debug("services update task completed");
            return;
          }
          self->updateDiscoveredServices(*list);
          self->readNextList(stream);
        }));
  }

  void updateDiscoveredServices(const QList<DiscoveredService>& services) {
    log_->debug("Updated discovered services: {} services", services.size());
    for (auto& [id, running] : channels_) running.channel->updateDiscoveredServices(services);
  }

  // Works in two passes: channels missing from the list are stopped first, then each listed one is
  // kept, restarted or created. Passing the same list again therefore leaves running subscriptions
  // alone, and an empty list stops everything.
  void configure(const QList<CommunicationChannel>& all) {
    QList<CommunicationChannel> network;
    for (const auto& channel : all) {
      if (std::holds_alternative<NetworkChannelSource>(channel.source)) network.append(channel);
    }
    log_->info("Configuring {} network channels", network.size());

    QSet<QUuid> wanted;
    for (const auto& channel : network) wanted.insert(channel.id);
    for (auto it = channels_.begin(); it != channels_.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      it->second.channel->stop();
      log_->debug("Removed network channel: {}", idText(it->first));
      it = channels_.erase(it);
    }

    const auto services = discovery_->services();
    for (const auto& channel : network) {
      auto it = channels_.find(channel.id);
      const auto& wanted = std::get<NetworkChannelSource>(channel.source);
      if (it != channels_.end()) {
        auto& running = it->second;
        if (sameSubscription(running.source, wanted)) {
          // The stored copy is updated along with the channel, so the next pass sees no
          // difference. Without that, every configuration would call updatePublisher again, and
          // each call makes a waiting channel try at once, defeating its back-off.
          if (running.source.machineID != wanted.machineID || running.source.machineName != wanted.machineName) {
            running.source.machineID = wanted.machineID;
            running.source.machineName = wanted.machineName;
            running.channel->updatePublisher(wanted.machineID, wanted.machineName);
          }
          running.channel->start(services);  // a running or waiting channel skips it
          continue;
        }
        // A running channel cannot take over a new source, so a changed password or endpoint means
        // stopping it and falling through to create a fresh one under the same ID.
        running.channel->stop();
        channels_.erase(it);
        log_->debug("Restarting network channel: {}", idText(channel.id));
      }
      auto created = ActiveNetworkChannel::create(runtime_, channel, transcript_, onGroupUpdate_, identity_);
      channels_.emplace(channel.id, Running{created, wanted});
      created->start(services);
      log_->debug("Started network channel: {}", idText(channel.id));
    }
    log_->debug("Network client manager has {} active channels", channels_.size());
    // Counts finished passes, including those that changed nothing. It says the channels were told
    // to start, not that they have connected.
    ++completedPasses_;
  }

  void stopAll(std::function<void()> done) {
    log_->debug("Stopping all network channels");
    // The extra one stands for this method itself, so `done` cannot run before the loop is
    // through. With three channels the count goes from 4 to 0 over three stops and the call at the
    // end; with none, that last call alone runs `done`. It is atomic because channels may finish
    // on different strands.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(channels_.size() + 1);
    auto finish = [remaining, done = std::move(done)] {
      if (--*remaining == 0 && done) done();
    };
    for (auto& [id, running] : channels_) running.channel->stop(finish);
    channels_.clear();
    log_->debug("All network channels stopped");
    finish();
  }

  // An unknown or already connected channel is answered at once on this strand; otherwise `done`
  // waits for the channel's own callback, which reports the outcome of that one attempt.
  void retry(const QUuid& id, RetryCompletion done) {
    const auto it = channels_.find(id);
    if (it == channels_.end()) {
      log_->error("Attempted to retry connection for unknown channel: {}", idText(id));
      done(tl::make_unexpected(NetworkChannelError::channelNotFound()));
      return;
    }
    // retryConnection would reconnect even a healthy channel, so a connected one has to be left
    // out here. The last known state is enough and spares this strand a wait for the channel's.
    if (it->second.channel->lastKnownState().isConnected()) {
      log_->debug("Skipping retry for {}. Already connected.", idText(id));
      done({});
      return;
    }
    log_->info("Retrying connection for channel: {}", idText(id));
    // The running channel holds the current source, so the retry dials the current endpoint.
    it->second.channel->retryConnection([done = std::move(done)](std::optional<QString> error) {
      if (error) {
        done(tl::make_unexpected(NetworkChannelError::connectionFailed(*error)));
      } else {
        done({});
      }
    });
  }

  void pathUpdate(NetworkPathStatus status) {
    const auto previous = lastNetworkStatus_;
    lastNetworkStatus_ = status;
    // Only a direct step from unsatisfied to satisfied counts as a restoration. The first report
    // never does, since there is no previous status, and neither does satisfied repeated.
    if (previous != NetworkPathStatus::unsatisfied || status != NetworkPathStatus::satisfied) return;
    log_->info("Network restored — retrying all disconnected network channels");
    restoreTimer_.expires_after(std::chrono::seconds(2));
    restoreTimer_.async_wait([self = shared_from_this()](const boost::system::error_code&) {
      for (auto& [id, running] : self->channels_) {
        // Judged when the handler runs, not when the path came back, so channels that have
        // reconnected by themselves in the meantime are not disturbed.
        if (running.channel->lastKnownState().isConnected()) continue;
        self->log_->info("Network restored — retrying channel {}", idText(id));
        running.channel->retryConnection();
      }
    });
  }

  std::map<QUuid, NetworkChannelState> states() {
    std::map<QUuid, NetworkChannelState> result;
    for (auto& [id, running] : channels_) result.emplace(id, running.channel->lastKnownState());
    return result;
  }

  ActorRuntime& runtime_;
  Transcript* transcript_;
  std::shared_ptr<BonjourDiscovery> discovery_;
  ActiveNetworkChannel::Identity identity_;
  std::shared_ptr<spdlog::logger> log_;
  struct Running {
    std::shared_ptr<ActiveNetworkChannel> channel;
    NetworkChannelSource source;  // as last configured
  };
  std::map<QUuid, Running> channels_;
  std::shared_ptr<BonjourDiscovery::ServicesStream> stream_;
  GroupMembershipCallback onGroupUpdate_;
  std::optional<NetworkPathStatus> lastNetworkStatus_;
  boost::asio::basic_waitable_timer<BootClock> restoreTimer_;
  std::atomic<std::uint64_t> completedPasses_{0};
};

NetworkClientManager::NetworkClientManager(ActorRuntime& runtime, Transcript& transcript,
                                           std::shared_ptr<BonjourDiscovery> discovery,
                                           ActiveNetworkChannel::Identity identity)
    : runtime_(runtime),
      core_(std::make_shared<Core>(runtime, transcript, std::move(discovery), std::move(identity))) {}

// Blocks for up to two seconds. After an earlier stopAllChannels the map is already empty and the
// answer comes without waiting for any channel.
NetworkClientManager::~NetworkClientManager() {
  stopAllChannels(std::chrono::steady_clock::now() + std::chrono::seconds(2));
}

void NetworkClientManager::monitorAvailableServices() {
  boost::asio::post(core_->strand(), [core = core_] { core->monitorAvailableServices(); });
  // Reports are moved to the strand because the last status and the channel map are used there.
  // The weak hold makes a report that comes after the core is gone do nothing.
  pathMonitor_ = std::make_unique<NetworkPathMonitor>(
      runtime_, [weak = std::weak_ptr<Core>(core_)](NetworkPathStatus status) {
        auto core = weak.lock();
        if (!core) return;
        boost::asio::post(core->strand(), [core, status] { core->pathUpdate(status); });
      });
}

void NetworkClientManager::setOnGroupMembershipUpdate(GroupMembershipCallback callback) {
  // Goes through the same strand as configure, so a configuration requested afterwards from the
  // same thread already creates its channels with this callback.
  boost::asio::post(core_->strand(), [core = core_, callback = std::move(callback)]() mutable {
    core->onGroupUpdate_ = std::move(callback);
  });
}

void NetworkClientManager::configure(const QList<CommunicationChannel>& channels) {
  boost::asio::post(core_->strand(), [core = core_, channels] { core->configure(channels); });
}

void NetworkClientManager::stopAllChannels(Deadline deadline) {
  pathMonitor_.reset();
  // Quitting stopped the channels before the runtime; a stopped runtime would never answer.
  if (runtime_.stopped()) return;
  // Shared with the completion, because the wait may give up at the deadline while channels are
  // still stopping; a late set_value then still has a live promise to write to.
  auto stopped = std::make_shared<std::promise<void>>();
  auto future = stopped->get_future();
  boost::asio::post(core_->strand(), [core = core_, stopped] { core->stopAll([stopped] { stopped->set_value(); }); });
  // The result is not looked at, so returning does not tell the caller whether all channels
  // stopped in time.
  future.wait_until(deadline);
}

void NetworkClientManager::retryConnection(const QUuid& channelID, RetryCompletion done) {
  boost::asio::post(core_->strand(),
                    [core = core_, channelID, done = std::move(done)]() mutable { core->retry(channelID, std::move(done)); });
}

// Feeds a status into the same handling as the monitor's reports, so the two share one previous
// status.
void NetworkClientManager::handleNetworkPathUpdate(NetworkPathStatus status) {
  boost::asio::post(core_->strand(), [core = core_, status] { core->pathUpdate(status); });
}

// An unknown ID yields a default state rather than an error. `done` runs on the manager's strand
// and holds up all other work there while it runs.
void NetworkClientManager::networkState(const QUuid& channelID, std::function<void(NetworkChannelState)> done) {
  boost::asio::post(core_->strand(), [core = core_, channelID, done = std::move(done)] {
    const auto it = core->channels_.find(channelID);
    done(it == core->channels_.end() ? NetworkChannelState{} : it->second.channel->lastKnownState());
  });
}

// Blocks until the strand has answered, so it must not be called on that strand: the posted task
// could not run until this wait ended. Waiting is also what makes capturing the local promise by
// reference valid.
std::map<QUuid, NetworkChannelState> NetworkClientManager::channelStates() const {
  if (runtime_.stopped()) return core_->states();  // no thread runs the strand any more
  std::promise<std::map<QUuid, NetworkChannelState>> promise;
  auto future = promise.get_future();
  boost::asio::post(core_->strand(), [core = core_, &promise] { promise.set_value(core->states()); });
  return future.get();
}

// Read straight from the atomic, without waiting for the strand, so a caller can poll it to see
// whether a requested configuration has been carried out.
std::uint64_t NetworkClientManager::completedPasses() const { return core_->completedPasses_.load(); }

}  // namespace quorvel
