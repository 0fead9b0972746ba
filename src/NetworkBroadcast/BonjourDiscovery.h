#pragma once

#include "CommonHelpers/Actor.h"
#include "CommonHelpers/BoundedStream.h"
#include "Model/DiscoveredService.h"
#include "NetworkBroadcast/NetworkPathStatus.h"
#include "NetworkUtility/BootClock.h"

#include <QList>
#include <QString>

#include <boost/asio/basic_waitable_timer.hpp>
#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiServiceBrowser;

namespace quorvel {

// Finds the other sharing machines on the local network: browses "_quorvel._tcp",
// resolves each service, reads its machine identifier from the TXT record, leaves out this
// machine's own announcement, and keeps the list of DiscoveredService (newest last, one per
// identity). Subscribers get the whole list once it has been quiet for half a second.
// Avahi's thread only posts onto this actor's strand.
class BonjourDiscovery : public Actor, public std::enable_shared_from_this<BonjourDiscovery> {
 public:
  using ServicesStream = BoundedStream<QList<DiscoveredService>>;

  static constexpr std::chrono::milliseconds kNotificationDelay{500};
  static constexpr std::chrono::seconds kBrowserRestartDelay{1};
  static constexpr std::chrono::seconds kNetworkRestoreDelay{2};
  // A service that failed to resolve is asked again after this pause while it is still seen.
  static constexpr std::chrono::seconds kResolveRetryDelay{5};

  using Sighting = std::pair<int, int>;  // interface, protocol

  // How resolutions are started and retries waited for; each member left empty is Avahi's
  // resolver and a strand timer. Both are called on the strand.
  struct ResolveHooks {
    // Starts resolving `name` where it was seen; false when it could not be started. The
    // outcome comes back through resolved() or resolveFailed().
    std::function<bool(const QString& name, Sighting where)> resolve;
    // Runs `fire` on the strand once `delay` has passed.
    std::function<void(std::chrono::nanoseconds delay, std::function<void()> fire)> after;
  };

  // `localMachineID`: this machine's identifier (NetworkInfo::deviceIdentifier()).
  static std::shared_ptr<BonjourDiscovery> create(ActorRuntime& runtime, QString localMachineID,
                                                  QString serviceType = QStringLiteral("_quorvel._tcp"),
                                                  ResolveHooks hooks = {});
  ~BonjourDiscovery() override;

  void startBrowsing();
  // Stops browsing and empties the list (subscribers get the empty list); subscriptions stay.
  void stopBrowsing();
  void handleNetworkPathUpdate(NetworkPathStatus status);

  // The current list, without the delay of the stream. Any thread.
  QList<DiscoveredService> services() const;
  // A new subscription: whole lists after each settled change (nothing at once; read
  // services() first). Dropping the stream ends the subscription. Any thread.
  std::shared_ptr<ServicesStream> servicesStream();

  // Changes of the list as the browser reports them; public for tests. Strand only.
  void serviceAdded(const DiscoveredService& service);
  void serviceRemoved(const QString& identity);

  // What the browser and the resolver report; public for tests. Strand only.
  void sighted(const QString& name, Sighting where);
  void lost(const QString& name, Sighting where);
  void resolved(const QString& name, Sighting where, const DiscoveredService& service);
  void resolveFailed(const QString& name, Sighting where);

  // A service as Avahi resolved it, in the form the rest of the system reads.
  static DiscoveredService makeService(const QString& name, const std::optional<QString>& txtMachineID,
                                       const QList<QByteArray>& addresses, const QString& host, int port);
  // One entry for a service resolved on several interfaces or protocols: the newest
  // resolution's identity and port, every address, and the best address to dial as host.
  static DiscoveredService merge(const std::vector<DiscoveredService>& resolutions);

 private:
  using Timer = boost::asio::basic_waitable_timer<BootClock>;

  BonjourDiscovery(ActorRuntime& runtime, QString localMachineID, QString serviceType, ResolveHooks hooks);

  void startBrowsingOnStrand();
  void stopAvahi();
  void restartBrowserLater(std::chrono::nanoseconds delay);
  void assign(QList<DiscoveredService> services);
  void notifySubscribers();

  struct AvahiCallbacks;
  friend struct AvahiCallbacks;

  void createBrowser(AvahiClient* client);  // on Avahi's thread or with its lock held
  void startResolving(const QString& name, Sighting where);
  bool resolveWithAvahi(const QString& name, Sighting where);
  void resolveLater(const QString& name, Sighting where);
  void waitOnStrand(std::chrono::nanoseconds delay, std::function<void()> fire);

  std::weak_ptr<BonjourDiscovery> weakSelf_;
  const QString localMachineID_;
  const QString serviceType_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<spdlog::logger> browserLog_;
  ResolveHooks hooks_;

  // Strand state.
  bool browsing_ = false;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;  // touched on Avahi's thread or with its lock held
  std::map<QString, std::set<Sighting>> sightings_;  // service name -> where it was seen
  std::map<QString, QString> identityOfName_;        // service name -> identity listed for it
  std::map<QString, std::map<Sighting, DiscoveredService>> resolutions_;  // service name -> per sighting
  std::vector<std::shared_ptr<Timer>> resolveRetries_;
  std::uint64_t browseGeneration_ = 0;  // a retry of an earlier browse is dropped
  Timer notifyTimer_;
  Timer restartTimer_;
  std::optional<NetworkPathStatus> lastNetworkStatus_;

  mutable std::mutex mutex_;  // the list and the subscribers
  QList<DiscoveredService> services_;
  std::vector<std::weak_ptr<ServicesStream>> subscribers_;
};

}  // namespace quorvel
