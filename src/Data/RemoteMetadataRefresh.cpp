/*
 * Brings network channels up to date through a chain of asynchronous questions. `start` notes the
 * item ids in a shared Run, `next` asks one publisher and returns, and the callback applies the
 * answer and calls `next` again until the ids run out and `done` runs. The callbacks keep the Run
 * alive, but they hold `this` as a plain pointer, so the object has to stay alive while answers
 * can still arrive. The configuration is read anew at each step and changed only through the write
 * callback.
 */
#include "Data/RemoteMetadataRefresh.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Data/MainThreadRelay.h"
#include "Model/NetworkChannelSource.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace quorvel {
namespace {

// The publisher a network source reaches, as the refresh asks it: a discovered service (found
// by the one rule every place uses, so also under the name a collision gave it), or a host and
// port typed in. Channels with the same key share one answer.
struct MetadataPublisher {
  // The prefix "service:" or "host:" keeps the two kinds apart, so a typed-in host cannot equal a
  // service id.
  QString key;
  std::optional<DiscoveredService> service;
  QString host;
  std::uint16_t port = 0;
};

// Gives nothing when the source has no connection, its service is not in `services`, or the typed
// host is empty; callers skip such channels. Both `next` and `apply` build their keys here, which
// is what makes the keys comparable.
std::optional<MetadataPublisher> metadataPublisher(const NetworkChannelSource& source,
                                                   const QList<DiscoveredService>& services) {
  if (!source.connection) return std::nullopt;
  if (std::holds_alternative<NetworkChannelSource::BonjourConnection>(*source.connection)) {
    auto service = source.discoveredService(services);
    if (!service) return std::nullopt;
    // A braced list is evaluated from left to right, so the id is read before the service is moved
    // away.
    return MetadataPublisher{QStringLiteral("service:") + service->id(), std::move(service), {}, 0};
  }
  const auto& manual = std::get<NetworkChannelSource::ManualConnection>(*source.connection);
  if (manual.host.isEmpty()) return std::nullopt;
  // Only the key is lower-cased: "Studio.local" and "studio.local" on port 5000 share
  // "host:studio.local:5000", while the question uses the host as typed.
  return MetadataPublisher{QStringLiteral("host:%1:%2").arg(manual.host.toLower()).arg(manual.port), std::nullopt,
                           manual.host, manual.port};
}

}  // namespace

// The state of one pass. Each `start` makes its own, so overlapping passes do not mix their
// positions or asked publishers.
struct RemoteMetadataRefresh::Run {
  QList<QUuid> itemIDs;
  qsizetype next = 0;
  QList<DiscoveredService> services;
  QSet<QString> asked;  // publishers already asked in this run: each is asked once
  std::function<void()> done;
};

RemoteMetadataRefresh::RemoteMetadataRefresh(QObject* context, RemoteMachineDirectory* directory,
                                             std::shared_ptr<spdlog::logger> log, ReadConfiguration configuration,
                                             WriteItems write)
    : context_(context),
      directory_(directory),
      log_(std::move(log)),
      configuration_(std::move(configuration)),
      write_(std::move(write)) {}

// The ids are fixed here: an item added later is not visited in this run, and a removed one is
// skipped. When no question is needed, `done` runs before this returns.
void RemoteMetadataRefresh::start(const QList<DiscoveredService>& services, std::function<void()> done) {
  auto run = std::make_shared<Run>();
  for (const auto& item : configuration_().channels()) run->itemIDs.append(item.id());
  run->services = services;
  run->done = std::move(done);
  next(run);
}

// Each step finds its channel again by id: the configuration may change while a machine is
// asked.
void RemoteMetadataRefresh::next(const std::shared_ptr<Run>& run) {
  while (directory_ && run->next < run->itemIDs.size()) {
    // The position moves on before any check, so a skipped channel is not visited twice.
    const QUuid channelID = run->itemIDs[run->next++];
    const auto& configuration = configuration_();
    const auto index = configuration.indexOf(channelID);
    const auto* channel = index < 0 ? nullptr : configuration.channels()[index].channel();
    if (!channel) continue;
    const auto* source = std::get_if<NetworkChannelSource>(&channel->source);
    if (!source) continue;
    const auto publisher = metadataPublisher(*source, run->services);
    if (!publisher || run->asked.contains(publisher->key)) continue;
    // Marked before the answer is known, so a publisher that fails is not asked again for its
    // other channels: three channels of one machine cost one question.
    run->asked.insert(publisher->key);

    // The callback takes copies of the channel id and the key, because the locals of this step are
    // gone when the answer arrives.
    auto answered = mainThreadRelay(
        context_, RemoteMachineDirectory::ChannelsCompletion(
                      [this, run, channelID, key = publisher->key](
                          const tl::expected<RemoteMachineChannels, RemoteQueryError>& result) {
                        if (result) {
                          apply(*run, key, *result);
                        } else {
                          log_->debug("Failed to fetch metadata for channel {} and the other channels of its machine: {}",
                                      UuidRawValue::toStdString(channelID), result.error().description().toStdString());
                        }
                        // Goes on after a failure too; otherwise one silent machine would end the
                        // chain and `done` would not run.
                        next(run);
                      }));
    if (publisher->service) {
      directory_->availableChannels(*publisher->service, std::move(answered));
    } else {
      directory_->availableChannels(publisher->host, publisher->port, std::move(answered));
    }
    // Leaves the loop with one question open; the callback picks up at the next id.
    return;
  }
  if (run->done) run->done();
}

// The answer of the publisher `key` names, applied to every channel of the configuration that
// reaches it, in one write.
void RemoteMetadataRefresh::apply(const Run& run, const QString& key, const RemoteMachineChannels& response) {
  // A copy of the items as they are now, so edits made while the machine was being asked are kept
  // in the write.
  auto items = configuration_().channels();
  bool changed = false;
  for (auto& item : items) {
    auto* channel = item.channel();
    if (!channel) continue;
    auto* current = std::get_if<NetworkChannelSource>(&channel->source);
    if (!current) continue;
    // Worked out again from the current source: a channel that was pointed at another machine in
    // the meantime no longer matches the key and keeps its values.
    const auto publisher = metadataPublisher(*current, run.services);
    if (!publisher || publisher->key != key) continue;

    // Changes go into a copy that is compared with the original below, so an answer that brings
    // nothing new causes no write.
    NetworkChannelSource source = *current;
    const std::string idText = UuidRawValue::toStdString(channel->id);
    if (source.machineID != response.machineID) {
      log_->debug("Updated machine ID for channel {}: {}", idText, response.machineID.toStdString());
      source.machineID = response.machineID;
    }
    if (source.machineName != response.machineName) {
      log_->debug("Updated machine name for channel {}: {}", idText, response.machineName.toStdString());
      source.machineName = response.machineName;
    }
    // A source without a remote channel id takes only the machine's id and name.
    if (!source.channelID.isEmpty()) {
      const auto& remote = response.channels;
      const auto byID = std::find_if(remote.cbegin(), remote.cend(),
                                     [&](const RemoteChannelInfo& info) { return info.id == source.channelID; });
      // The id wins over the name. With id A and name "Main" stored, an answer listing A as
      // "Stage" changes the name to "Stage".
      if (byID != remote.cend()) {
        if (byID->name != source.channelName) {
          log_->debug("Updated channel name for channel {}: {}", idText, byID->name.toStdString());
          source.channelName = byID->name;
        }
      } else {
        // The machine shares the channel under a new id (e.g. after it was re-created).
        const auto byName = std::find_if(remote.cbegin(), remote.cend(),
                                         [&](const RemoteChannelInfo& info) { return info.name == source.channelName; });
        // With id A and name "Main" stored, an answer that lacks A but lists B as "Main" changes
        // the id to B. The first of several equal names counts; with no match, both values stay.
        if (byName != remote.cend() && byName->id != source.channelID) source.channelID = byName->id;
      }
    }
    if (source == *current) continue;
    *current = std::move(source);
    changed = true;
  }
  if (changed) write_(std::move(items));
}

}  // namespace quorvel
