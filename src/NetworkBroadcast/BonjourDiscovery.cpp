/*
 * Turns Avahi browse and resolve events into a merged, debounced list of services. An event on
 * Avahi's thread is posted to the strand, where sighted() starts a resolution, resolved() merges
 * what is known for that name, and serviceAdded() or serviceRemoved() passes a new list to
 * assign(). Sightings, resolutions and listed identities are strand state keyed by service name,
 * so a late result can be checked against what is still seen. The strand takes the Avahi lock when
 * it touches the client or browser while the thread runs, and a mutex guards the list and the
 * subscribers for readers on other threads.
 */
#include "NetworkBroadcast/BonjourDiscovery.h"

#include "Logging/Logging.h"
#include "Model/NetworkChannelSource.h"
#include "NetworkBroadcast/AvahiAddressText.h"

#include <QStringList>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <boost/asio/post.hpp>
#include <net/if.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Counts whole lists, not services: every push to a stream carries the complete list.
constexpr std::size_t kStreamCapacity = 8;

std::string namesOf(const QList<DiscoveredService>& services) {
  QStringList names;
  for (const auto& service : services) names.append(QLatin1Char('"') + service.machineName + QLatin1Char('"'));
  return ("[" + names.join(QStringLiteral(", ")) + "]").toStdString();
}

std::string describe(const DiscoveredService& service) {
  return (service.machineID + QStringLiteral(" - ") + service.machineName + QStringLiteral(" - ") +
          service.hostName.value_or(QStringLiteral("unnown")) + QLatin1Char(':') + QString::number(service.port))
      .toStdString();
}

// A socket-address record in the BSD layout the network source reads.
QByteArray addressRecord(const AvahiAddress& address, std::uint16_t port, int interface) {
  // The IPv4 record is length, family, port, address, then zero padding. The port goes in high
  // byte first, so 5000 (0x1388) gives 0x13 and 0x88; Avahi already holds the address in network
  // order, so it is copied unchanged.
  if (address.proto == AVAHI_PROTO_INET) {
    QByteArray record(16, '\0');
    record[0] = 16;
    record[1] = 2;
    record[2] = static_cast<char>(port >> 8);
    record[3] = static_cast<char>(port & 0xFF);
    std::memcpy(record.data() + 4, &address.data.ipv4.address, 4);
    return record;
  }
  QByteArray record(28, '\0');
  record[0] = 28;
  // The family value belongs to the record's own layout. Linux's AF_INET6 is 10, so using the
  // system constant here would write a different byte.
  record[1] = 30;
  record[2] = static_cast<char>(port >> 8);
  record[3] = static_cast<char>(port & 0xFF);
  // Bytes 4 to 7, the flow information, stay zero; the address fills bytes 8 to 23 and the scope
  // bytes 24 to 27.
  std::memcpy(record.data() + 8, address.data.ipv6.address, 16);
  // Tests for fe80::/10, where only the top two bits of the second byte count: 0xBF & 0xC0 is 0x80
  // and matches, while 0xC0 & 0xC0 is 0xC0 and does not.
  const bool linkLocal = address.data.ipv6.address[0] == 0xFE && (address.data.ipv6.address[1] & 0xC0) == 0x80;
  // A link-local address is ambiguous without its interface, so the interface index is stored as
  // scope, in host byte order. Other addresses get 0.
  const std::uint32_t scope = linkLocal ? static_cast<std::uint32_t>(interface) : 0;
  std::memcpy(record.data() + 24, &scope, 4);
  return record;
}

// Gives no value when the entry is absent, has no "=", or is not valid UTF-8; makeService() then
// falls back to the service name. The key and value are allocated by Avahi and must go back
// through avahi_free.
std::optional<QString> txtMachineID(AvahiStringList* txt) {
  AvahiStringList* entry = avahi_string_list_find(txt, "machineID");
  if (!entry) return std::nullopt;
  char* key = nullptr;
  char* value = nullptr;
  size_t size = 0;
  if (avahi_string_list_get_pair(entry, &key, &value, &size) != 0) return std::nullopt;
  std::optional<QString> result;
  if (value) {
    const QByteArray bytes(value, static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 substitutes a replacement character for invalid bytes, so encoding the text again
    // yields the same bytes only if nothing was substituted.
    if (text.toUtf8() == bytes) result = text;  // not valid UTF-8: none
  }
  avahi_free(key);
  avahi_free(value);
  return result;
}

}  // namespace

// Entry points Avahi calls with the discovery object as a raw pointer. The pointer stays valid
// because the destructor stops Avahi's thread before the members go. Work for the strand carries a
// weak pointer instead, since it may run after the object is gone.
struct BonjourDiscovery::AvahiCallbacks {
  // Avahi makes the first call from inside avahi_client_new, before client_ is assigned, so the
  // client passed in has to be used here.
  static void clientState(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* self = static_cast<BonjourDiscovery*>(userdata);
    if (state == AVAHI_CLIENT_S_RUNNING) {
      self->createBrowser(client);
    } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
      // The daemon went away; the client reconnects and a new browser starts when it runs.
      if (self->browser_) avahi_service_browser_free(self->browser_);
      self->browser_ = nullptr;
    }
  }

  // The name is read only for new and removed services, because Avahi passes null for events that
  // concern the browser as a whole. Strings are copied into the posted work, as Avahi's buffers do
  // not outlive the call.
  static void browse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                     AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                     AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<BonjourDiscovery*>(userdata);
    const auto weak = self->weakSelf_;
    const auto strand = self->strand();
    switch (event) {
      case AVAHI_BROWSER_NEW: {
        self->browserLog_->debug("browser did find service: {}", std::string_view(name));
        const QString serviceName = QString::fromUtf8(name);
        // Resolved from the strand, where a resolution that cannot start is retried.
        boost::asio::post(strand, [weak, serviceName, interface, protocol] {
          if (auto owner = weak.lock()) owner->sighted(serviceName, {interface, protocol});
        });
        break;
      }
      case AVAHI_BROWSER_REMOVE: {
        self->browserLog_->debug("service removed: {}", std::string(name) + type + domain);
        const QString serviceName = QString::fromUtf8(name);
        boost::asio::post(strand, [weak, serviceName, interface, protocol] {
          if (auto owner = weak.lock()) owner->lost(serviceName, {interface, protocol});
        });
        break;
      }
      case AVAHI_BROWSER_FAILURE:
        self->browserLog_->error("browser did stop search");
        boost::asio::post(strand, [weak] {
          auto owner = weak.lock();
          if (!owner || !owner->browsing_) return;
          owner->log_->error("Browser stopped searching — will restart");
          owner->restartBrowserLater(kBrowserRestartDelay);
        });
        break;
      default: break;
    }
  }

  // Handles one outcome and then frees its resolver. A found event without an address counts as a
  // failure and leads to a retry through resolveFailed().
  static void resolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                      AvahiResolverEvent event,
                      const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                      std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<BonjourDiscovery*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address) {
      self->browserLog_->debug("service did resolve: {}", std::string_view(name));
      const QString serviceName = QString::fromUtf8(name);
      const auto service = makeService(serviceName, txtMachineID(txt), {addressRecord(*address, port, interface)},
                                       avahiAddressText(*address, interface), port);
      boost::asio::post(self->strand(), [weak = self->weakSelf_, serviceName, service, interface, protocol] {
        if (auto owner = weak.lock()) owner->resolved(serviceName, {interface, protocol}, service);
      });
    } else {
      self->browserLog_->error("service did not resolve: {} - {}", name ? name : "",
                               avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver))));
      if (name) {
        boost::asio::post(self->strand(), [weak = self->weakSelf_, serviceName = QString::fromUtf8(name), interface,
                                           protocol] {
          if (auto owner = weak.lock()) owner->resolveFailed(serviceName, {interface, protocol});
        });
      }
    }
    // Nothing else keeps a pointer to the resolver, so it is released here on both paths. Without
    // this it would live on until the client is freed and could report again.
    avahi_service_resolver_free(resolver);
  }
};

std::shared_ptr<BonjourDiscovery> BonjourDiscovery::create(ActorRuntime& runtime, QString localMachineID,
                                                           QString serviceType, ResolveHooks hooks) {
  std::shared_ptr<BonjourDiscovery> discovery(
      new BonjourDiscovery(runtime, std::move(localMachineID), std::move(serviceType), std::move(hooks)));
  // The weak pointer can be set only once a shared_ptr owns the object, so not in the constructor.
  // Browsing must start after this, since the callbacks and timers all copy it.
  discovery->weakSelf_ = discovery;
  return discovery;
}

BonjourDiscovery::BonjourDiscovery(ActorRuntime& runtime, QString localMachineID, QString serviceType,
                                   ResolveHooks hooks)
    : Actor(runtime),
      localMachineID_(std::move(localMachineID)),
      serviceType_(std::move(serviceType)),
      log_(Logging::logger("Bonjour Discovery")),
      browserLog_(Logging::logger("Bonjour Browser")),
      hooks_(std::move(hooks)),
      notifyTimer_(strand()),
      restartTimer_(strand()) {
  // The defaults capture a bare this, which is fine because the hooks are members and are called
  // only from member functions.
  if (!hooks_.resolve) {
    hooks_.resolve = [this](const QString& name, Sighting where) { return resolveWithAvahi(name, where); };
  }
  if (!hooks_.after) {
    hooks_.after = [this](std::chrono::nanoseconds delay, std::function<void()> fire) {
      waitOnStrand(delay, std::move(fire));
    };
  }
}

BonjourDiscovery::~BonjourDiscovery() { stopAvahi(); }

// Without an identifier in the TXT record the service name serves as the identity, so such
// machines are told apart by name alone.
DiscoveredService BonjourDiscovery::makeService(const QString& name, const std::optional<QString>& txtMachineID,
                                                const QList<QByteArray>& addresses, const QString& host, int port) {
  DiscoveredService service;
  service.machineID = txtMachineID.value_or(name);
  service.machineName = name;
  if (!addresses.isEmpty()) service.addresses = addresses;
  // The numeric address: the system resolver here may not answer ".local" names.
  if (!host.isEmpty()) service.hostName = host;
  service.port = port;
  return service;
}

// The last element supplies identity, name and port. The callers here fill the vector from a map
// ordered by sighting, so that is the largest interface and protocol pair: (3, 0) wins over (2,
// 1). Addresses are collected from all elements without duplicates, and an empty input gives a
// default service.
DiscoveredService BonjourDiscovery::merge(const std::vector<DiscoveredService>& resolutions) {
  if (resolutions.empty()) return {};
  DiscoveredService merged = resolutions.back();
  QList<QByteArray> addresses;
  for (const auto& resolution : resolutions) {
    if (!resolution.addresses) continue;
    for (const auto& address : *resolution.addresses) {
      if (!addresses.contains(address)) addresses.append(address);
    }
  }
  merged.addresses = addresses.isEmpty() ? std::nullopt : std::optional(addresses);
  // The host copied from the last element is dropped, so that the choice is made over the merged
  // addresses rather than those of one sighting.
  merged.hostName.reset();
  // The numeric address to dial first: the system resolver here may not answer ".local" names.
  const auto endpoints = NetworkChannelSource::orderedEndpoints(merged);
  if (!endpoints.isEmpty()) merged.hostName = endpoints.first().host;
  return merged;
}

// The posted work holds a shared pointer, so the object stays alive until the request has run.
void BonjourDiscovery::startBrowsing() {
  post([self = shared_from_this()] { self->startBrowsingOnStrand(); });
}

void BonjourDiscovery::startBrowsingOnStrand() {
  log_->debug("start browser");
  browsing_ = true;
  // Starting while already browsing replaces the running client instead of leaking it.
  stopAvahi();
  poll_ = avahi_threaded_poll_new();
  if (!poll_) {
    log_->error("Bonjour discovery unavailable: cannot create the Avahi poll");
    return;
  }
  int error = 0;
  // With AVAHI_CLIENT_NO_FAIL the client is created even when the daemon is not running; it waits
  // for it, and clientState() opens the browser once it runs. The poll thread starts only after
  // client_ is set.
  client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiCallbacks::clientState, this,
                             &error);
  if (!client_) {
    log_->error("Bonjour discovery unavailable: {}", avahi_strerror(error));
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    return;
  }
  avahi_threaded_poll_start(poll_);
}

// Replaces any existing browser. The new one reports present services again as new, so sighted()
// resolves them afresh after a restart.
void BonjourDiscovery::createBrowser(AvahiClient* client) {
  browserLog_->debug("will start browser");
  if (browser_) avahi_service_browser_free(browser_);
  const QByteArray type = serviceType_.toUtf8();
  browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr,
                                       AvahiLookupFlags(0), &AvahiCallbacks::browse, this);
  if (!browser_) {
    browserLog_->error("browser did not search: {}", avahi_strerror(avahi_client_errno(client)));
    boost::asio::post(strand(), [weak = weakSelf_] {
      auto owner = weak.lock();
      if (owner && owner->browsing_) owner->restartBrowserLater(kBrowserRestartDelay);
    });
  }
}

void BonjourDiscovery::restartBrowserLater(std::chrono::nanoseconds delay) {
  // Setting a new expiry cancels the pending wait, whose handler returns on its error. Several
  // requests thus end in a single restart, timed from the latest.
  restartTimer_.expires_after(delay);
  restartTimer_.async_wait([weak = weakSelf_](const boost::system::error_code& error) {
    auto self = weak.lock();
    if (error || !self || !self->browsing_ || !self->poll_) return;
    self->browserLog_->info("restarting browser");
    // Avahi's thread also replaces browser_ from clientState(), so the state check and the new
    // browser must happen under one hold of the lock. If the client is not running, nothing is
    // done, because clientState() creates the browser when it connects.
    avahi_threaded_poll_lock(self->poll_);
    if (avahi_client_get_state(self->client_) == AVAHI_CLIENT_S_RUNNING) self->createBrowser(self->client_);
    avahi_threaded_poll_unlock(self->poll_);
  });
}

void BonjourDiscovery::stopBrowsing() {
  post([self = shared_from_this()] {
    self->log_->debug("stop browser");
    // Cleared before the teardown, so callbacks already queued on the strand find it false, and
    // sighted() and resolved() ignore them.
    self->browsing_ = false;
    ++self->browseGeneration_;
    self->restartTimer_.cancel();
    self->stopAvahi();
    self->sightings_.clear();
    self->identityOfName_.clear();
    self->resolutions_.clear();
    // Cancelling does not run the handlers inside this loop; they run later on the strand with an
    // error, and find their timer already gone from the vector.
    for (auto& timer : self->resolveRetries_) timer->cancel();
    self->resolveRetries_.clear();
    self->assign({});
  });
}

// Must be called without the Avahi lock and not from Avahi's thread, because stopping waits for
// that thread to end. After that browser_ needs no lock. The browser goes first, then the client
// it belongs to, then the poll driving both; freeing the client also frees resolvers still
// pending.
void BonjourDiscovery::stopAvahi() {
  if (!poll_) return;
  avahi_threaded_poll_stop(poll_);
  if (browser_) avahi_service_browser_free(browser_);
  browser_ = nullptr;
  avahi_client_free(client_);
  client_ = nullptr;
  avahi_threaded_poll_free(poll_);
  poll_ = nullptr;
}

void BonjourDiscovery::handleNetworkPathUpdate(NetworkPathStatus status) {
  post([self = shared_from_this(), status] {
    const auto previous = self->lastNetworkStatus_;
    self->lastNetworkStatus_ = status;
    // An unset previous status differs from unsatisfied, so the first update never restarts. The
    // sequence unsatisfied, satisfied does; satisfied twice in a row does not.
    if (previous != NetworkPathStatus::unsatisfied || status != NetworkPathStatus::satisfied) return;
    self->log_->info("Network restored — restarting Bonjour browser");
    if (self->browsing_) self->restartBrowserLater(kNetworkRestoreDelay);
  });
}

void BonjourDiscovery::sighted(const QString& name, Sighting where) {
  if (!browsing_) return;
  // A repeated sighting leaves the set as it was but is still resolved again, which refreshes the
  // addresses after a browser restart.
  sightings_[name].insert(where);
  startResolving(name, where);
}

void BonjourDiscovery::lost(const QString& name, Sighting where) {
  auto it = sightings_.find(name);
  if (it == sightings_.end()) return;
  it->second.erase(where);
  if (auto resolution = resolutions_.find(name); resolution != resolutions_.end()) resolution->second.erase(where);
  if (!it->second.empty()) {
    // Still seen on another interface or protocol: only this one's addresses go.
    const auto& remaining = resolutions_[name];
    const auto identity = identityOfName_.find(name);
    if (identity != identityOfName_.end() && !remaining.empty()) {
      std::vector<DiscoveredService> list;
      for (const auto& [sighting, service] : remaining) list.push_back(service);
      // Removing and adding call assign() twice, but the second call restarts the notification
      // timer, so subscribers do not get the list in between.
      serviceRemoved(identity->second);
      serviceAdded(merge(list));
    }
    return;
  }
  // This was the last sighting, so all records of the name go, and the listed entry goes through
  // the identity stored for it, which may differ from the name.
  sightings_.erase(it);
  resolutions_.erase(name);
  const auto identity = identityOfName_.find(name);
  if (identity == identityOfName_.end()) return;
  const QString id = identity->second;
  identityOfName_.erase(identity);
  serviceRemoved(id);
}

void BonjourDiscovery::resolved(const QString& name, Sighting where, const DiscoveredService& service) {
  const auto seen = sightings_.find(name);
  if (!browsing_ || seen == sightings_.end() || seen->second.count(where) == 0) return;  // gone before it resolved
  auto& resolutions = resolutions_[name];
  resolutions[where] = service;
  std::vector<DiscoveredService> list;
  for (const auto& [sighting, resolution] : resolutions) list.push_back(resolution);
  const auto merged = merge(list);
  // This machine's own identity is not recorded here, and serviceAdded() skips it as well.
  if (merged.machineID != localMachineID_) {
    // A renamed identity replaces the old entry.
    const auto previous = identityOfName_.find(name);
    if (previous != identityOfName_.end() && previous->second != merged.id()) serviceRemoved(previous->second);
    identityOfName_[name] = merged.id();
  }
  serviceAdded(merged);
}

void BonjourDiscovery::resolveFailed(const QString& name, Sighting where) {
  const auto seen = sightings_.find(name);
  if (!browsing_ || seen == sightings_.end() || seen->second.count(where) == 0) return;
  resolveLater(name, where);
}

// A resolution that cannot start and one that fails later both end in resolveLater(), so a service
// is retried for as long as it is seen.
void BonjourDiscovery::startResolving(const QString& name, Sighting where) {
  if (hooks_.resolve(name, where)) return;
  browserLog_->error("service did not resolve: {} - the resolver could not start",
                     name.toStdString());
  resolveLater(name, where);
}

bool BonjourDiscovery::resolveWithAvahi(const QString& name, Sighting where) {
  if (!poll_) return false;
  const QByteArray nameBytes = name.toUtf8();
  const QByteArray type = serviceType_.toUtf8();
  // The address of the family the service was announced in: a publisher bound to an IPv4
  // address is announced over IPv4 only, yet its host's IPv6 address travels there too, and
  // Avahi hands back whichever address answers first, which nobody listens on.
  const AvahiProtocol family = where.second == AVAHI_PROTO_INET || where.second == AVAHI_PROTO_INET6
                                   ? static_cast<AvahiProtocol>(where.second)
                                   : AVAHI_PROTO_UNSPEC;
  // Runs on the strand while Avahi's thread may be using the client. The callbacks only post to
  // the strand and never wait for it, so taking the lock here cannot deadlock.
  avahi_threaded_poll_lock(poll_);
  const bool started = client_ && avahi_service_resolver_new(client_, where.first, where.second, nameBytes.constData(),
                                                             type.constData(), nullptr, family, AvahiLookupFlags(0),
                                                             &AvahiCallbacks::resolve, this);
  avahi_threaded_poll_unlock(poll_);
  return started;
}

void BonjourDiscovery::resolveLater(const QString& name, Sighting where) {
  // The generation catches a stop followed by a new start: a retry made in generation 0 finds
  // browsing_ true again, but the counter at 1, and is dropped. Cancelling the timer alone is not
  // enough, since a handler already queued still runs without an error.
  hooks_.after(kResolveRetryDelay, [weak = weakSelf_, generation = browseGeneration_, name, where] {
    auto self = weak.lock();
    if (!self || !self->browsing_ || generation != self->browseGeneration_) return;
    // Only while it is still seen there and has not resolved there in the meantime.
    const auto seen = self->sightings_.find(name);
    if (seen == self->sightings_.end() || seen->second.count(where) == 0) return;
    const auto resolutions = self->resolutions_.find(name);
    if (resolutions != self->resolutions_.end() && resolutions->second.count(where) != 0) return;
    self->log_->info("Resolving {} again", name.toStdString());
    self->startResolving(name, where);
  });
}

void BonjourDiscovery::waitOnStrand(std::chrono::nanoseconds delay, std::function<void()> fire) {
  auto timer = std::make_shared<Timer>(strand());
  // The handler keeps the timer alive until the wait ends; this second reference exists so that
  // stopBrowsing() can cancel it.
  resolveRetries_.push_back(timer);
  timer->expires_after(delay);
  timer->async_wait([weak = weakSelf_, timer, fire = std::move(fire)](const boost::system::error_code& error) {
    auto self = weak.lock();
    if (!self) return;
    auto& retries = self->resolveRetries_;
    retries.erase(std::remove(retries.begin(), retries.end(), timer), retries.end());
    if (!error) fire();
  });
}

void BonjourDiscovery::serviceAdded(const DiscoveredService& service) {
  log_->debug("Found service: {}", describe(service));
  if (service.machineID == localMachineID_) {
    log_->debug("Skipping local device: {}", service.machineName.toStdString());
    return;
  }
  auto list = services();
  // An entry with the same identity is replaced and moves to the end: adding A again to [A, B]
  // gives [B, A].
  list.erase(std::remove_if(list.begin(), list.end(), [&](const DiscoveredService& s) { return s.id() == service.id(); }),
             list.end());
  list.append(service);
  assign(std::move(list));
}

void BonjourDiscovery::serviceRemoved(const QString& identity) {
  auto list = services();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const DiscoveredService& s) { return s.id() == identity; }),
             list.end());
  assign(std::move(list));
}

// The only writer of the list, on the strand. That is why callers may read services(), edit the
// copy and hand it back without holding the mutex in between.
void BonjourDiscovery::assign(QList<DiscoveredService> services) {
  log_->debug("Updated Discovered Services: {}", namesOf(services));
  {
    std::lock_guard lock(mutex_);
    // An unchanged list returns before the timer is touched, so repeated identical results do not
    // delay a pending notification.
    if (services == services_) return;
    services_ = std::move(services);
  }
  // Each change restarts the wait: changes at 0, 300 and 600 ms give one notification at 1100 ms,
  // with the list as it stands then.
  notifyTimer_.expires_after(kNotificationDelay);
  notifyTimer_.async_wait([weak = weakSelf_](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->notifySubscribers();
  });
}

// Pushes to the streams still held by a subscriber and drops the expired ones, so abandoned
// subscriptions are cleared at the next notification.
void BonjourDiscovery::notifySubscribers() {
  std::lock_guard lock(mutex_);
  std::vector<std::weak_ptr<ServicesStream>> live;
  for (auto& weak : subscribers_) {
    if (auto stream = weak.lock()) {
      stream->push(services_);
      live.push_back(weak);
    }
  }
  subscribers_ = std::move(live);
}

QList<DiscoveredService> BonjourDiscovery::services() const {
  std::lock_guard lock(mutex_);
  return services_;
}

// The caller holds the only lasting reference. A stream created while a notification is pending
// receives that list too.
std::shared_ptr<BonjourDiscovery::ServicesStream> BonjourDiscovery::servicesStream() {
  auto stream = std::make_shared<ServicesStream>(kStreamCapacity);
  std::lock_guard lock(mutex_);
  subscribers_.push_back(stream);
  return stream;
}

}  // namespace quorvel
