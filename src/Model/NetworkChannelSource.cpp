/*
 * Works out which host and port to dial for a channel received from another machine. A manual
 * connection gives its stored address, while a Bonjour connection is first matched to a discovered
 * service, whose host name and binary address records become endpoints that are filtered, freed of
 * duplicates and sorted by dialRank. Nothing is cached, so each call answers for the services list
 * it is given.
 */
#include "Model/NetworkChannelSource.h"

#include "Model/PublisherResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Family numbers of the BSD socket-address layout the records are kept in.
constexpr unsigned char kRecordFamilyIPv4 = 2;
constexpr unsigned char kRecordFamilyIPv6 = 30;
constexpr int kRecordLengthIPv4 = 16;
constexpr int kRecordLengthIPv6 = 28;

// Accepts an optional sign and decimal digits, nothing else. The range isn't checked here: "70000"
// parses, and orderedEndpoints drops it later through inPortRange.
std::optional<int> parseDecimalPort(const QByteArray& text) {
  if (text.isEmpty()) return std::nullopt;
  qsizetype start = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    start = 1;
  }
  if (start == text.size()) return std::nullopt;
  long long value = 0;
  for (qsizetype i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping here keeps value at 1,000,000 or less before each multiplication, so a long run of
    // digits can't overflow.
    if (value > 1'000'000) return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

bool inPortRange(int port) { return port >= 0 && port <= 65535; }

}  // namespace

std::optional<NetworkEndpoint> NetworkChannelSource::endpoint(const QByteArray& address) {
  // Also makes sure that the family byte can be read.
  if (address.size() < 16) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(address.constData());
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (bytes[1] == kRecordFamilyIPv4) {
    if (address.size() < kRecordLengthIPv4) return std::nullopt;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    // Port and address are already in network byte order, as sockaddr_in wants them, so the bytes
    // are copied unswapped: 0x61 0xA8 is port 25000.
    std::memcpy(&v4->sin_port, bytes + 2, 2);
    std::memcpy(&v4->sin_addr, bytes + 4, 4);
    length = sizeof(sockaddr_in);
  } else if (bytes[1] == kRecordFamilyIPv6) {
    // The scope read below ends at byte 27, so a shorter record would be read past its end.
    if (address.size() < kRecordLengthIPv6) return std::nullopt;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Uses the platform's own constant, because AF_INET6 differs between systems (10 on Linux) and
    // the record's family number may not fit.
    v6->sin6_family = AF_INET6;
    std::memcpy(&v6->sin6_port, bytes + 2, 2);
    std::memcpy(&v6->sin6_flowinfo, bytes + 4, 4);
    std::memcpy(&v6->sin6_addr, bytes + 8, 16);
    // With the scope set, getnameinfo can append a zone such as "%eth0" to a link-local address.
    std::memcpy(&v6->sin6_scope_id, bytes + 24, 4);
    length = sizeof(sockaddr_in6);
  } else {
    return std::nullopt;
  }

  char host[1025] = {};
  char service[32] = {};
  // The numeric flags keep this from doing a DNS lookup, so it doesn't wait on the network.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return std::nullopt;
  }
  const QByteArray hostBytes(host, static_cast<qsizetype>(std::strlen(host)));
  const QString hostText = QString::fromUtf8(hostBytes);
  if (hostText.toUtf8() != hostBytes) return std::nullopt;  // not valid UTF-8
  const auto port = parseDecimalPort(QByteArray(service, static_cast<qsizetype>(std::strlen(service))));
  if (!port) return std::nullopt;
  return NetworkEndpoint{hostText, *port};
}

namespace {

// Lower dials first: routable IPv4, routable IPv6, a host name, then link-local addresses,
// which only work on the interface their scope names.
int dialRank(const QString& host) {
  const QByteArray text = host.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v4);
    // inet_pton writes network byte order, so the first two bytes are the first two octets;
    // 169.254.x.x is link-local.
    return bytes[0] == 169 && bytes[1] == 254 ? 3 : 0;
  }
  // inet_pton doesn't accept a zone, so "fe80::1%eth0" is tested as "fe80::1".
  const QByteArray address = text.left(text.indexOf('%') < 0 ? text.size() : text.indexOf('%'));
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.constData(), &v6) == 1) {
    // The mask keeps the top two bits of the second byte, which covers the whole link-local block
    // from fe80 to febf.
    return v6.s6_addr[0] == 0xFE && (v6.s6_addr[1] & 0xC0) == 0x80 ? 4 : 1;
  }
  return 2;
}

}  // namespace

QList<NetworkEndpoint> NetworkChannelSource::orderedEndpoints(const DiscoveredService& service) {
  QList<NetworkEndpoint> candidates;
  auto add = [&](const NetworkEndpoint& endpoint) {
    if (inPortRange(endpoint.port) && !candidates.contains(endpoint)) candidates.append(endpoint);
  };
  if (service.hostName && !service.hostName->isEmpty()) {
    QString host = *service.hostName;
    // Drops the root dot of a fully qualified name: "studio.local." becomes "studio.local".
    if (host.endsWith(QLatin1Char('.'))) host.chop(1);
    add({host, service.port});
  }
  if (service.addresses) {
    for (const auto& record : *service.addresses) {
      if (auto endpoint = NetworkChannelSource::endpoint(record)) add(*endpoint);
    }
  }
  return orderedForDialling(std::move(candidates));
}

QList<NetworkEndpoint> NetworkChannelSource::orderedForDialling(QList<NetworkEndpoint> endpoints) {
  // A stable sort keeps discovery order among addresses of equal rank.
  std::stable_sort(endpoints.begin(), endpoints.end(), [](const NetworkEndpoint& a, const NetworkEndpoint& b) {
    return dialRank(a.host) < dialRank(b.host);
  });
  return endpoints;
}

QList<NetworkEndpoint> NetworkChannelSource::resolvedEndpoints(const QList<DiscoveredService>& services) const {
  if (!connection) return {};
  if (const auto* manual = std::get_if<ManualConnection>(&*connection)) {
    return {NetworkEndpoint{manual->host, manual->port}};
  }
  const auto service = discoveredService(services);
  // An empty list means that the machine isn't discovered at present; a later call with a newer
  // list may find it.
  if (!service) return {};
  return orderedEndpoints(*service);
}

std::optional<DiscoveredService> NetworkChannelSource::discoveredService(const QList<DiscoveredService>& services) const {
  if (!connection) return std::nullopt;
  const auto* bonjour = std::get_if<BonjourConnection>(&*connection);
  if (!bonjour) return std::nullopt;
  return PublisherResolver{bonjour->machineID, machineID, machineName}.resolve(services);
}

QString NetworkChannelSource::shownMachineName(const QList<DiscoveredService>& services) const {
  const auto service = discoveredService(services);
  // A manual connection has no discovered service, so it always shows the stored name.
  return service ? service->machineName : machineName;
}

std::optional<NetworkEndpoint> NetworkChannelSource::resolvedEndpoint(
    const QList<DiscoveredService>& services) const {
  const auto endpoints = resolvedEndpoints(services);
  if (endpoints.isEmpty()) return std::nullopt;
  return endpoints.first();
}

}  // namespace quorvel
