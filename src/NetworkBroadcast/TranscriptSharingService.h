#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Data/TranscriptSharing.h"
#include "NetworkBroadcast/BonjourDiscovery.h"
#include "NetworkBroadcast/ChannelBroadcastService.h"
#include "NetworkBroadcast/NetworkPathMonitor.h"

#include <spdlog/logger.h>

#include <memory>
#include <optional>

namespace quorvel {

// The data controller's view of transcript sharing: this machine's publishing (server and
// announcement) and the discovery of other machines. Lives on the main thread; the work runs
// on the actors it holds.
class TranscriptSharingService : public TranscriptSharing {
 public:
  // `deviceIdentifier`: this machine's identifier (NetworkInfo::deviceIdentifier()).
  TranscriptSharingService(ActorRuntime& runtime, QString deviceIdentifier,
                           QString serviceType = QString::fromLatin1(BonjourAdvertiser::kServiceType));
  ~TranscriptSharingService() override;

  std::optional<QString> applyConfiguration(const NetworkSettings& settings, const QList<CommunicationItem>& items,
                                            const std::optional<LocaleIdentifier>& defaultLocale) override;
  void setDiscoveryEnabled(bool enabled) override;
  void broadcast(const TranscriptEntryPtr& entry) override;
  void subscribers(std::function<void(SharingSubscribers)> done) override;

  const std::shared_ptr<ChannelBroadcastService>& broadcastService() const { return broadcastService_; }
  // The machines found on the network; network channels and configuration views read it.
  const std::shared_ptr<BonjourDiscovery>& discovery() const { return discovery_; }

  // What the server binds to: every interface when none is chosen, else the chosen
  // interface's address; none when that interface has no address.
  static std::optional<QString> bindHost(const NetworkSettings& settings);

 private:
  // The publisher's own single thread: a pool hands each wake (a subscriber's write, a timer)
  // from the thread that noticed it to another, which costs more than the work at speech rates.
  // Made first and let go last, after the publisher stopped on it.
  std::unique_ptr<ActorRuntime> publisherRuntime_;
  const QString deviceIdentifier_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<ChannelBroadcastService> broadcastService_;
  std::shared_ptr<BonjourDiscovery> discovery_;
  bool discoveryEnabled_ = false;
  std::unique_ptr<NetworkPathMonitor> pathMonitor_;
};

}  // namespace quorvel
