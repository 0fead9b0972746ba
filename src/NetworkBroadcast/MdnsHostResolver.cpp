/*
 * Resolves ".local" names on a background Avahi thread that the first resolve() starts and the
 * destructor stops. Each resolve() puts a Lookup in pending_ and hands its raw pointer to two
 * Avahi resolvers; answered() gathers their addresses and, after the last result, removes the
 * Lookup and runs its completion. The mutex keeps resolve() and the destructor apart, while the
 * poll's own lock keeps them apart from callbacks. The static helpers pick a name out of an
 * endpoint list and put its addresses in its place.
 */
#include "NetworkBroadcast/MdnsHostResolver.h"

#include "Logging/Logging.h"
#include "Model/NetworkChannelSource.h"
#include "NetworkBroadcast/AvahiAddressText.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>


namespace quorvel {

// One lookup: an IPv4 and an IPv6 resolver, answered together once both have finished.
struct MdnsHostResolver::Lookup {
  MdnsHostResolver* owner = nullptr;
  int remaining = 2;
  QStringList addresses;
  Completion done;
};

// A resolver is freed at its first result, found or not, so it counts down once. With IPv4 found
// and IPv6 timed out, remaining goes 2, 1, 0 and the completion gets the one address.
void MdnsHostResolver::answered(AvahiHostNameResolver* resolver, int interface, int, int event, const char*,
                                const AvahiAddress* address, int, void* userdata) {
  auto* lookup = static_cast<Lookup*>(userdata);
  if (event == AVAHI_RESOLVER_FOUND && address) {
    const QString text = avahiAddressText(*address, interface);
    if (!lookup->addresses.contains(text)) lookup->addresses.append(text);
  }
  avahi_host_name_resolver_free(resolver);
  if (--lookup->remaining > 0) return;
  // Moved out before the erase, which destroys the Lookup holding them.
  auto done = std::move(lookup->done);
  auto addresses = std::move(lookup->addresses);
  auto& pending = lookup->owner->pending_;
  std::erase_if(pending, [&](const auto& held) { return held.get() == lookup; });
  done(std::move(addresses));
}

MdnsHostResolver::~MdnsHostResolver() {
  std::lock_guard lock(mutex_);
  if (!poll_) return;
  // The thread must stop before the client is freed, or a callback could run on freed resolvers.
  avahi_threaded_poll_stop(poll_);
  avahi_client_free(client_);  // frees the resolvers still running; their lookups are dropped
  avahi_threaded_poll_free(poll_);
  pending_.clear();
}

bool MdnsHostResolver::isMdnsName(const QString& host) {
  QString name = host;
  if (name.endsWith(QLatin1Char('.'))) name.chop(1);
  // The size test refuses a bare ".local", whose 6 characters leave no host label.
  return name.endsWith(QStringLiteral(".local"), Qt::CaseInsensitive) && name.size() > 6;
}

std::optional<NetworkEndpoint> MdnsHostResolver::firstMdnsEndpoint(std::span<const NetworkEndpoint> endpoints) {
  for (const auto& endpoint : endpoints) {
    if (isMdnsName(endpoint.host)) return endpoint;
  }
  return std::nullopt;
}

// Empty `addresses` drop the name without a substitute, so the result can be empty.
QList<NetworkEndpoint> MdnsHostResolver::withAddresses(std::span<const NetworkEndpoint> endpoints,
                                                       const NetworkEndpoint& name, const QStringList& addresses) {
  QList<NetworkEndpoint> resolved;
  for (const auto& endpoint : endpoints) {
    if (endpoint != name) {
      resolved.append(endpoint);
      continue;
    }
    for (const auto& address : addresses) {
      if (!resolved.contains(NetworkEndpoint{address, name.port})) resolved.append({address, name.port});
    }
  }
  return NetworkChannelSource::orderedForDialling(resolved);
}

bool MdnsHostResolver::startLocked() {
  if (poll_) return true;
  poll_ = avahi_threaded_poll_new();
  if (!poll_) return false;
  int error = 0;
  client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), nullptr, nullptr, &error);
  if (!client_) {
    Logging::logger("Broadcast Client")->warn("Multicast DNS names cannot be looked up: {}", avahi_strerror(error));
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    return false;
  }
  // Started only once the client exists, so creating the client needs no poll lock.
  avahi_threaded_poll_start(poll_);
  return true;
}

void MdnsHostResolver::resolve(const QString& host, Completion done) {
  std::lock_guard lock(mutex_);
  if (!startLocked()) {
    done({});
    return;
  }
  const QByteArray name = host.toUtf8();
  // Holds answered() back until both resolvers are created and any failure is counted in
  // `remaining`.
  avahi_threaded_poll_lock(poll_);
  auto* lookup = pending_.emplace_back(std::make_unique<Lookup>(Lookup{this, 2, {}, std::move(done)})).get();
  for (const AvahiProtocol family : {AVAHI_PROTO_INET, AVAHI_PROTO_INET6}) {
    if (!avahi_host_name_resolver_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.constData(), family,
                                      AvahiLookupFlags(0), reinterpret_cast<AvahiHostNameResolverCallback>(&answered),
                                      lookup)) {
      --lookup->remaining;
    }
  }
  if (lookup->remaining == 0) {
    // Neither resolver started, so no callback will come: the completion runs here on the caller's
    // thread, after the poll is unlocked.
    auto finished = std::move(lookup->done);
    pending_.pop_back();
    avahi_threaded_poll_unlock(poll_);
    finished({});
    return;
  }
  avahi_threaded_poll_unlock(poll_);
}

}  // namespace quorvel
