#pragma once

#include "Model/DiscoveredService.h"
#include "Model/NetworkEndpoint.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace quorvel {

// A channel (or group) published by another machine and received over the network.
struct NetworkChannelSource {
  // An address typed by a person.
  struct ManualConnection {
    QString host;
    std::uint16_t port = 0;
    friend bool operator==(const ManualConnection&, const ManualConnection&) = default;
  };
  // A machine found by service discovery: its machine ID immediately followed by its name.
  struct BonjourConnection {
    QString machineID;
    friend bool operator==(const BonjourConnection&, const BonjourConnection&) = default;
  };
  using Connection = std::variant<ManualConnection, BonjourConnection>;

  std::optional<Connection> connection;
  QString machineID;
  QString machineName;
  QString machinePassword;  // never logged
  QString channelID;
  QString channelName;
  QString channelPassword;  // never logged
  QString groupID;
  QString groupPassword;    // never logged

  NetworkChannelSource() = default;
  explicit NetworkChannelSource(std::optional<Connection> connection) : connection(std::move(connection)) {}

  // Where to dial, in the order to try, given the services discovery currently knows. A
  // manual connection is returned as stored; callers that dial must still check the host
  // with isAcceptableNetworkHost().
  QList<NetworkEndpoint> resolvedEndpoints(const QList<DiscoveredService>& services) const;
  // The discovered machine a Bonjour connection stands for (PublisherResolver); none for a
  // manual connection or none at all.
  std::optional<DiscoveredService> discoveredService(const QList<DiscoveredService>& services) const;
  // The publisher's name as every view shows it: the name its discovered machine announces now
  // (a collision may have renamed it, "Studio #2"), else the stored one.
  QString shownMachineName(const QList<DiscoveredService>& services) const;
  // The first of resolvedEndpoints().
  std::optional<NetworkEndpoint> resolvedEndpoint(const QList<DiscoveredService>& services) const;
  // Every usable endpoint of a discovered machine, routable addresses first and link-local
  // ones (with their scope) last; duplicates and ports out of range left out.
  static QList<NetworkEndpoint> orderedEndpoints(const DiscoveredService& service);
  // The endpoints in the order to dial them: routable IPv4, routable IPv6, host names, then
  // link-local addresses; stable otherwise.
  static QList<NetworkEndpoint> orderedForDialling(QList<NetworkEndpoint> endpoints);

  // Numeric host and port of one BSD-layout socket-address record (byte 0 length, byte 1
  // family: 2 IPv4 in 16 bytes, 30 IPv6 in 28 bytes).
  static std::optional<NetworkEndpoint> endpoint(const QByteArray& address);

  friend bool operator==(const NetworkChannelSource&, const NetworkChannelSource&) = default;
};

}  // namespace quorvel
