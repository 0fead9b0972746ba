/*
 * Turns the sharing settings into a list of channels and groups to publish, and keeps a broadcast
 * server and its Bonjour announcement in step with it. make() builds a Configuration; update()
 * holds the newest one until a short timer runs out, and apply() then starts, adjusts or stops
 * server and advertiser. Entries take another path: broadcast() hands them to entries_, whose
 * callback forwards those of channels in the applied configuration. Server, advertiser and both
 * configurations are strand state, so the methods that need them post their work there or wait for
 * it.
 */
#include "NetworkBroadcast/ChannelBroadcastService.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "Model/ColorHex.h"
#include "Model/OnwardSharing.h"
#include "NetworkUtility/NetworkInfo.h"
#include "Platform/Speech/SpeechModelCatalog.h"

#include <net/if.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace quorvel {

namespace {

// Channels, groups and entries must all name a channel by this same text, or the server could not
// match an entry to its channel.
std::string uuidText(const QUuid& id) { return UuidRawValue::toText(id).toStdString(); }

}  // namespace

// Works in two passes: channels shared in their own right come first, then the members of shared
// groups. The order matters, because a group adds a member only if no earlier step stored it.
ChannelBroadcastService::Configuration ChannelBroadcastService::Configuration::make(
    bool enabled, QString broadcastName, std::uint16_t broadcastPort, QString broadcastHost, QString broadcastID,
    QString broadcastPassword, const QList<CommunicationItem>& items, const LocaleIdentifier& defaultLocale) {
  Configuration configuration;
  configuration.enabled = enabled;
  configuration.broadcastName = std::move(broadcastName);
  configuration.broadcastPort = broadcastPort;
  configuration.broadcastHost = std::move(broadcastHost);
  configuration.broadcastID = std::move(broadcastID);
  configuration.broadcastPassword = std::move(broadcastPassword);

  // Keyed by channel; the list keeps the order in which channels were first shared.
  QList<Channel> channels;
  // A repeated ID overwrites the earlier channel in place: storing A, B and then A again leaves
  // the new A before B.
  auto store = [&](Channel channel) {
    for (auto& existing : channels) {
      if (existing.id == channel.id) {
        existing = std::move(channel);
        return;
      }
    }
    channels.append(std::move(channel));
  };
  auto contains = [&](const QUuid& id) {
    return std::any_of(channels.begin(), channels.end(), [&](const Channel& c) { return c.id == id; });
  };

  // A local channel is announced with the language its recogniser actually uses (the C
  // locale of a program started without LANG stands for en_US); a received one as received.
  const SpeechModelCatalog catalog;
  auto language = [&](const CommunicationChannel& channel) {
    const LocaleIdentifier locale = channel.speechLocale.value_or(defaultLocale);
    if (!std::holds_alternative<LocalAudioSource>(channel.source)) return locale;
    const auto recognised = catalog.resolve(locale.identifier);
    // When the catalog resolves nothing for the locale, the channel goes out with the locale as
    // configured.
    return recognised ? LocaleIdentifier{*recognised} : locale;
  };

  for (const auto& item : items) {
    const auto* channel = item.channel();
    if (!channel) continue;
    const auto* local = std::get_if<LocalAudioSource>(&channel->source);
    if (!local || !local->shareOnNetwork) continue;
    store({channel->id, channel->name, language(*channel), local->channelPassword});
  }

  for (const auto& item : items) {
    const auto* group = item.group();
    if (!group || !group->shareOnNetwork) continue;
    QList<QUuid> sharedMembers;
    for (const auto& memberID : group->channels) {
      const CommunicationChannel* member = nullptr;
      for (const auto& candidate : items) {
        if (candidate.channel() && candidate.channel()->id == memberID) {
          member = candidate.channel();
          break;
        }
      }
      if (!member) {
        // An ID that no item carries stays in the group's list, though no channel is stored for
        // it.
        sharedMembers.append(memberID);
        continue;
      }
      // A channel received under another machine's password goes out only behind one of ours.
      const auto password = OnwardSharing::memberPassword(*member, *group, configuration.broadcastPassword);
      // Without a password to put it behind, the member is left out of this group's list too, not
      // just out of the channels.
      if (!password) continue;
      sharedMembers.append(memberID);
      // The first entry wins here: a channel shared in its own right keeps its own password, and a
      // member of two shared groups keeps the one worked out for the first group.
      if (!contains(memberID)) store({member->id, member->name, language(*member), *password});
    }
    configuration.groups.append({group->id, group->name, sharedMembers,
                                 group->color ? ColorHex::format(*group->color) : QString(), group->groupPassword});
  }
  configuration.channels = std::move(channels);
  return configuration;
}

std::shared_ptr<ChannelBroadcastService> ChannelBroadcastService::create(ActorRuntime& runtime, QString serviceType) {
  std::shared_ptr<ChannelBroadcastService> service(new ChannelBroadcastService(runtime, std::move(serviceType)));
  // Done after construction because the callback needs a weak pointer to the finished service. A
  // shared one would form a cycle, as the service owns entries_, and the service would never be
  // destroyed.
  service->entries_ = EntryHandOff::create(
      service->strand(), [weak = std::weak_ptr(service)](QVTranscript::Entry entry, const QUuid& id) {
        auto self = weak.lock();
        if (!self || !self->server_ || !self->configuration_) return;
        const auto& channels = self->configuration_->channels;
        // Checked against the applied configuration, not the pending one: a channel newly shared
        // by an update() still waiting for its timer gets no entries through yet.
        if (std::none_of(channels.begin(), channels.end(), [&](const auto& c) { return c.id == id; })) return;
        self->server_->broadcast(std::move(entry), uuidText(id));
      });
  return service;
}

ChannelBroadcastService::ChannelBroadcastService(ActorRuntime& runtime, QString serviceType)
    : Actor(runtime),
      serviceType_(std::move(serviceType)),
      log_(Logging::logger("Channel Broadcast Service")),
      updateTimer_(strand()) {}

ChannelBroadcastService::~ChannelBroadcastService() {
  // The announcement goes before the server, so that peers are not pointed at a server that has
  // stopped.
  advertiser_.reset();
  if (server_) server_->stop();
}

void ChannelBroadcastService::update(Configuration configuration) {
  post([self = shared_from_this(), configuration = std::move(configuration)]() mutable {
    self->pending_ = std::move(configuration);
    // Setting a new expiry cancels the wait in progress, whose handler then gets an error and
    // returns. Updates at 0, 60 and 120 ms thus lead to one apply, of the third, at about 220 ms.
    self->updateTimer_.expires_after(kUpdateDelay);
    self->updateTimer_.async_wait([weak = self->weak_from_this()](const boost::system::error_code& error) {
      auto owner = weak.lock();
      // pending_ can be empty without an error: if the timer had already expired when a newer
      // update came in, the older handler takes the newer configuration and the later one finds
      // nothing left.
      if (error || !owner || !owner->pending_) return;
      auto next = std::move(*owner->pending_);
      // Moving the value out leaves the optional engaged, so only reset() marks it as taken.
      owner->pending_.reset();
      if (owner->configuration_ == next) return;
      owner->apply(next);
      owner->configuration_ = std::move(next);
    });
  });
}

void ChannelBroadcastService::apply(const Configuration& configuration) {
  // A failed start also ends in a full stop, which clears away the server that could not listen
  // and any announcement left from the previous configuration.
  if (!configuration.enabled || !startServer(configuration)) stopOnStrand();
}

bool ChannelBroadcastService::startServer(const Configuration& configuration) {
  const QString machineName =
      configuration.broadcastName.isEmpty() ? NetworkInfo::hostName() : configuration.broadcastName;

  TranscriptBroadcastServer::Configuration serverConfiguration;
  serverConfiguration.port = configuration.broadcastPort;
  serverConfiguration.host = configuration.broadcastHost.toStdString();
  serverConfiguration.machinePassword = configuration.broadcastPassword.toStdString();
  serverConfiguration.machineID = configuration.broadcastID.toStdString();
  serverConfiguration.machineName = machineName.toStdString();
  serverConfiguration.maxConsumersPerChannel = kMaxConsumersPerChannel;
  serverConfiguration.maxTotalConsumers = kMaxTotalConsumers;
  // The server is created from the normalized form, so the comparison below must use it as well.
  // Otherwise a value that normalizing alters would look like a change at each update and cost the
  // subscribers their connection.
  serverConfiguration = serverConfiguration.normalized();

  if (!server_ || server_->configuration() != serverConfiguration) {
    // The old server stops before the new one starts, since both may want the same port.
    if (server_) server_->stop();
    server_ = TranscriptBroadcastServer::create(strand(), serverConfiguration);
    boundPort_.reset();
    const auto started = server_->start();
    if (!started) {
      log_->error("Failed to start broadcast server: {}",
                  "cannot listen on " + serverConfiguration.host + ":" + std::to_string(serverConfiguration.port));
      return false;
    }
    boundPort_ = *started;
  }

  // Port 0 asks for any free port: announce the one the server got.
  const auto announcedPort = static_cast<std::uint16_t>(configuration.broadcastPort != 0 ? configuration.broadcastPort
                                                                                          : boundPort_.value_or(0));
  // With port 0 and a server bound to 41873, 41873 is announced. A server kept from an earlier
  // update still has its port in boundPort_.
  BonjourAdvertiser::Configuration advertised{machineName, configuration.broadcastID, announcedPort};
  // Announced only where the server listens: elsewhere peers would be offered an address
  // that nothing answers on.
  for (const auto& address : NetworkInfo::systemAddresses()) {
    if (address.address != configuration.broadcastHost) continue;
    const QByteArray name = address.interfaceName.toUtf8();
    // if_nametoindex() returns 0 for an interface it does not know, for instance one that has just
    // gone. The defaults for index and family then stay, as they do when no address equals the
    // host.
    if (const unsigned index = if_nametoindex(name.constData()); index != 0) {
      advertised.interfaceIndex = static_cast<int>(index);
      advertised.addressFamily = address.family;
    }
    break;
  }
  if (!advertiser_ || advertiser_->configuration() != advertised) {
    if (advertiser_) advertiser_->stop();
    advertiser_ = std::make_unique<BonjourAdvertiser>(advertised, serviceType_);
    advertiser_->start();
  }

  std::vector<TranscriptBroadcastServer::BroadcastChannel> channels;
  for (const auto& channel : configuration.channels) {
    channels.push_back(TranscriptBroadcastServer::BroadcastChannel::make(
        uuidText(channel.id), channel.name.toStdString(), channel.locale, channel.password.toStdString()));
  }
  // Also reached when the server was kept, which is how changes of channels alone take effect
  // without a restart.
  server_->setChannels(std::move(channels));

  std::vector<TranscriptBroadcastServer::BroadcastGroup> groups;
  for (const auto& group : configuration.groups) {
    TranscriptBroadcastServer::BroadcastGroup converted{uuidText(group.id), group.name.toStdString(), {},
                                                        group.colorHex.toStdString(), std::nullopt};
    for (const auto& id : group.channelIDs) converted.channelIDs.push_back(uuidText(id));
    // An empty password becomes nullopt, so a group without one differs from a group with one by
    // the optional alone.
    if (!group.password.isEmpty()) converted.password = group.password.toStdString();
    groups.push_back(std::move(converted));
  }
  server_->setGroups(std::move(groups));
  return true;
}

// `done` runs on the strand, after server and advertiser are gone, and may be empty.
void ChannelBroadcastService::stop(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    self->stopOnStrand();
    if (done) done();
  });
}

void ChannelBroadcastService::handleNetworkPathUpdate(NetworkPathStatus status) {
  post([self = shared_from_this(), status] {
    if (self->advertiser_) self->advertiser_->handleNetworkPathUpdate(status);
  });
}

// Each pointer is checked, so this also works when nothing runs, as when the first configuration
// applied is a disabled one.
void ChannelBroadcastService::stopOnStrand() {
  log_->info("Stopping broadcast server");
  if (advertiser_) advertiser_->stop();
  advertiser_.reset();
  if (server_) server_->stop();
  server_.reset();
  boundPort_.reset();
  log_->info("Broadcast server stopped");
}

void ChannelBroadcastService::broadcast(QVTranscript::Entry record, QUuid channelID) {
  // No check is made here; whether the channel is shared is decided in the callback set up in
  // create().
  entries_->hand(std::move(record), channelID);
}

void ChannelBroadcastService::subscribers(std::function<void(SharingSubscribers)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    // `done` is called unchecked, unlike in stop(), so it must not be empty. Without a server it
    // gets a default-constructed result.
    done(self->server_ ? self->server_->subscribers() : SharingSubscribers{});
  });
}

std::optional<int> ChannelBroadcastService::boundPort() {
  // boundPort_ changes only on the strand, so it is read there rather than under a lock.
  return runSync([this] { return boundPort_; });
}

std::optional<BonjourAdvertiser::Configuration> ChannelBroadcastService::advertisedConfiguration() {
  return runSync([this]() -> std::optional<BonjourAdvertiser::Configuration> {
    if (!advertiser_) return std::nullopt;
    return advertiser_->configuration();
  });
}

}  // namespace quorvel
