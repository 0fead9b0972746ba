#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace quorvel {

// A network interface that carries at least one address. `name` (the kernel's
// interface name) is its identity.
struct NetworkInterface {
  QString name;
  QString displayName;
  QStringList addresses;  // numeric texts, the system's order, never link-local IPv6

  // The first address containing a full stop.
  std::optional<QString> ipv4Address() const;
  // "Display Name (192.168.1.20)", or the display name alone without an IPv4 address.
  QString labelWithAddress() const;

  friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

std::size_t qHash(const NetworkInterface& interface, std::size_t seed = 0);

}  // namespace quorvel

template <>
struct std::hash<quorvel::NetworkInterface> {
  std::size_t operator()(const quorvel::NetworkInterface& interface) const noexcept {
    return quorvel::qHash(interface);
  }
};
