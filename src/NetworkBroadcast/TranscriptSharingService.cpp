#include "NetworkBroadcast/TranscriptSharingService.h"

#include "NetworkUtility/NetworkInfo.h"
#include "Transcript/TranscriptEntry.h"

#include <QLocale>

namespace quorvel {

TranscriptSharingService::TranscriptSharingService(ActorRuntime& runtime, QString deviceIdentifier,
                                                   QString serviceType)
    : deviceIdentifier_(std::move(deviceIdentifier)),
      broadcastService_(ChannelBroadcastService::create(runtime, serviceType)),
      discovery_(BonjourDiscovery::create(runtime, deviceIdentifier_, serviceType)),
      pathMonitor_(std::make_unique<NetworkPathMonitor>(
          runtime, [service = broadcastService_, discovery = discovery_](NetworkPathStatus status) {
            service->handleNetworkPathUpdate(status);
            discovery->handleNetworkPathUpdate(status);
          })) {}

TranscriptSharingService::~TranscriptSharingService() {
  pathMonitor_.reset();
  if (discoveryEnabled_) discovery_->stopBrowsing();
  broadcastService_->stop();
}

QString TranscriptSharingService::bindHost(const NetworkSettings& settings) {
  if (settings.interface.isEmpty()) return QStringLiteral("0.0.0.0");
  return NetworkInfo::address(settings.interface).value_or(QStringLiteral("0.0.0.0"));
}

void TranscriptSharingService::applyConfiguration(const NetworkSettings& settings,
                                                  const QList<CommunicationItem>& items,
                                                  const std::optional<LocaleIdentifier>& defaultLocale) {
  const LocaleIdentifier locale = defaultLocale.value_or(LocaleIdentifier{QLocale::system().name()});
  broadcastService_->update(ChannelBroadcastService::Configuration::make(
      settings.enabled, settings.broadcastName, settings.port, bindHost(settings), deviceIdentifier_,
      settings.machinePassword, items, locale));
}

void TranscriptSharingService::setDiscoveryEnabled(bool enabled) {
  if (enabled == discoveryEnabled_) return;
  discoveryEnabled_ = enabled;
  if (enabled) {
    discovery_->startBrowsing();
  } else {
    discovery_->stopBrowsing();
  }
}

void TranscriptSharingService::broadcast(const TranscriptEntryPtr& entry) {
  if (!entry) return;
  // The entry lives on the main thread: take its record here, hand the copy over.
  broadcastService_->broadcast(entry->exportRecord(), entry->channelID());
}

}  // namespace quorvel
