/*
 * Finds an interface's first IPv4 address, builds a label that shows it, and hashes the same three
 * members that equality compares, so equal interfaces hash alike.
 */
#include "NetworkUtility/NetworkInterface.h"

#include <QHashFunctions>

namespace quorvel {

std::optional<QString> NetworkInterface::ipv4Address() const {
  for (const QString& address : addresses) {
    if (address.contains(QLatin1Char('.'))) return address;
  }
  return std::nullopt;
}

QString NetworkInterface::labelWithAddress() const {
  if (auto address = ipv4Address()) return displayName + QStringLiteral(" (") + *address + QStringLiteral(")");
  return displayName;
}

std::size_t qHash(const NetworkInterface& interface, std::size_t seed) {
  // Each step mixes in the seed so far, so the order of the addresses affects the hash, as it does
  // equality.
  const auto combine = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  combine(::qHash(interface.name));
  combine(::qHash(interface.displayName));
  combine(::qHash(interface.addresses.size()));
  for (const QString& address : interface.addresses) combine(::qHash(address));
  return seed;
}

}  // namespace quorvel
