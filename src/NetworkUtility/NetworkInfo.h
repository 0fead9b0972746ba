#pragma once

#include "NetworkUtility/InterfaceAddress.h"
#include "NetworkUtility/NetworkInterface.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

// Facts about this machine's network presence, read afresh from the system on
// every call (nothing cached). Stateless and callable from any thread. The
// overloads taking an address list do the filtering on a given list.
struct NetworkInfo {
  using DisplayNames = QHash<QString, QString>;

  // IPv4 and IPv6 entries of getifaddrs as numeric texts, in the system's order;
  // empty when the list cannot be read.
  static std::vector<InterfaceAddress> systemAddresses();

  // Interfaces named en*, eth*, wl*, br* (bridge*), vlan*, bond* or VLAN names
  // with a "." (eth0.10), each with its addresses, in first-seen order.
  static QList<NetworkInterface> interfaces();
  static QList<NetworkInterface> interfaces(const std::vector<InterfaceAddress>& list,
                                            const DisplayNames& displayNames);

  // Addresses of Ethernet/Wi-Fi and bridge interfaces (en*, eth*, wl*, br*), ungrouped.
  static QStringList localAddresses();
  static QStringList localAddresses(const std::vector<InterfaceAddress>& list);

  // The first local IPv4 address, else the first local address, else nothing.
  static std::optional<QString> primaryAddress();
  static std::optional<QString> primaryAddress(const std::vector<InterfaceAddress>& list);

  // The first IPv4 address of the named interface, of any kind (loopback too), or nothing.
  static std::optional<QString> address(const QString& interfaceName);
  static std::optional<QString> address(const QString& interfaceName, const std::vector<InterfaceAddress>& list);

  static QString hostName();

  // The operating system's name and version as one text ("Debian GNU/Linux 12 (bookworm)").
  static QString operatingSystemVersionText();

  // 16 characters, stable while the host name and the OS version stay the same.
  static QString deviceIdentifier();
  static QString deviceIdentifier(const QString& hostName, const QString& operatingSystemVersion);

  // Localised interface names by kernel name. Linux keeps none, so this is empty
  // and every interface shows its kernel name.
  static DisplayNames interfaceDisplayNames();
};

}  // namespace quorvel
