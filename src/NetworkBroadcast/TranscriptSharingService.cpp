/*
 * Connects the main thread's transcript entries and network settings to a broadcast server, and
 * switches the browsing for other machines on and off. Settings become a server configuration,
 * entries are turned into records before they are handed over, and path changes reported by the
 * monitor go to both the server and the discovery. The server works on a one-thread runtime owned
 * here, while discovery and the monitor use the runtime passed in; that split is why teardown has
 * a fixed order.
 */
#include "NetworkBroadcast/TranscriptSharingService.h"

#include "Logging/Logging.h"
#include "NetworkUtility/NetworkInfo.h"
#include "Transcript/TranscriptEntry.h"

#include <QLocale>

#include <future>

namespace quorvel {

// Members are built in the header's order, and this list relies on it: the publisher's runtime
// exists before the service created on it, and both receivers exist before the monitor captures
// them. Discovery is given the member deviceIdentifier_ because the parameter has been moved from
// by then.
TranscriptSharingService::TranscriptSharingService(ActorRuntime& runtime, QString deviceIdentifier,
                                                   QString serviceType)
    : publisherRuntime_(std::make_unique<ActorRuntime>(1)),
      deviceIdentifier_(std::move(deviceIdentifier)),
      log_(Logging::logger("Transcript Sharing")),
      broadcastService_(ChannelBroadcastService::create(*publisherRuntime_, serviceType)),
      discovery_(BonjourDiscovery::create(runtime, deviceIdentifier_, serviceType)),
      pathMonitor_(std::make_unique<NetworkPathMonitor>(
          runtime, [weakService = std::weak_ptr(broadcastService_), discovery = discovery_](NetworkPathStatus status) {
            // Not kept past this object: its strand's thread goes with it.
            if (auto service = weakService.lock()) service->handleNetworkPathUpdate(status);
            discovery->handleNetworkPathUpdate(status);
          })) {}

TranscriptSharingService::~TranscriptSharingService() {
  // The monitor goes first, ahead of the two objects it reports to.
  pathMonitor_.reset();
  if (discoveryEnabled_) discovery_->stopBrowsing();
  // Its thread goes with this object: the server stops on it first.
  std::promise<void> stopped;
  broadcastService_->stop([&stopped] { stopped.set_value(); });
  // Blocks until the stop callback has run, so the runtime below is not stopped while the server
  // still needs its thread.
  stopped.get_future().wait();
  broadcastService_.reset();
  publisherRuntime_->stop();
}

std::optional<QString> TranscriptSharingService::bindHost(const NetworkSettings& settings) {
  if (settings.interface.isEmpty()) return QStringLiteral("0.0.0.0");
  return NetworkInfo::address(settings.interface);
}

std::optional<QString> TranscriptSharingService::applyConfiguration(const NetworkSettings& settings,
                                                                    const QList<CommunicationItem>& items,
                                                                    const std::optional<LocaleIdentifier>& defaultLocale) {
  const LocaleIdentifier locale = defaultLocale.value_or(LocaleIdentifier{QLocale::system().name()});
  const auto host = bindHost(settings);
  std::optional<QString> problem;
  // Listening everywhere instead would widen what the person chose.
  if (settings.enabled && !host) {
    log_->error("Sharing server not started: the network interface \"{}\" has no address",
                settings.interface.toStdString());
    problem = QStringLiteral("Sharing is stopped: the network interface \u201C%1\u201D has no address. Choose another "
                             "interface or All Interfaces.")
                  .arg(settings.interface);
  }
  // The service is updated in the failing case too: enabled is then false and the host empty,
  // whatever the settings ask for.
  broadcastService_->update(ChannelBroadcastService::Configuration::make(
      settings.enabled && host.has_value(), settings.broadcastName, settings.port, host.value_or(QString()),
      deviceIdentifier_, settings.machinePassword, items, locale));
  return problem;
}

void TranscriptSharingService::setDiscoveryEnabled(bool enabled) {
  // Repeated calls with the same value do nothing, so starts and stops alternate and the
  // destructor can tell from the flag whether a stop is due.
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

void TranscriptSharingService::subscribers(std::function<void(SharingSubscribers)> done) {
  broadcastService_->subscribers(std::move(done));
}

}  // namespace quorvel
