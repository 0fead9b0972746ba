#pragma once

#include "Model/NetworkEndpoint.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct AvahiAddress;
struct AvahiClient;
struct AvahiHostNameResolver;
struct AvahiThreadedPoll;

namespace quorvel {

// Looks up host names under ".local" over multicast DNS through the Avahi daemon, as the
// desktop does; gRPC's own resolver asks unicast DNS only and never finds them.
class MdnsHostResolver {
 public:
  // Numeric addresses of the name, IPv4 and IPv6 (link-local ones with their scope); empty
  // when nothing answered.
  using Completion = std::function<void(QStringList addresses)>;

  MdnsHostResolver() = default;
  ~MdnsHostResolver();
  MdnsHostResolver(const MdnsHostResolver&) = delete;
  MdnsHostResolver& operator=(const MdnsHostResolver&) = delete;

  // "studio.local", "studio.local." (any case).
  static bool isMdnsName(const QString& host);
  // The first endpoint whose host is such a name, if any.
  static std::optional<NetworkEndpoint> firstMdnsEndpoint(std::span<const NetworkEndpoint> endpoints);
  // `endpoints` with `name` replaced by its numeric `addresses` (same port), in dialling order.
  static QList<NetworkEndpoint> withAddresses(std::span<const NetworkEndpoint> endpoints, const NetworkEndpoint& name,
                                              const QStringList& addresses);

  // `done` runs once, on Avahi's thread (so it must only hand the result over), unless this
  // resolver is destroyed first. Answers come within Avahi's own time-out of a few seconds.
  void resolve(const QString& host, Completion done);

 private:
  struct Lookup;
  bool startLocked();
  static void answered(AvahiHostNameResolver* resolver, int interface, int protocol, int event, const char* name,
                       const AvahiAddress* address, int flags, void* userdata);

  std::mutex mutex_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  // Lookups under way; touched only under the poll's lock (Avahi's callbacks hold it).
  std::vector<std::unique_ptr<Lookup>> pending_;
};

}  // namespace quorvel
