#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// A machine that service discovery found, as far as a network source needs it.
struct DiscoveredService {
  QString machineID;
  QString machineName;
  std::optional<QList<QByteArray>> addresses;  // socket-address records, BSD layout
  std::optional<QString> hostName;
  int port = 0;

  // The identity a Bonjour connection stores: the machine ID immediately followed by the name.
  QString id() const { return machineID + machineName; }

  friend bool operator==(const DiscoveredService&, const DiscoveredService&) = default;
};

}  // namespace quorvel
