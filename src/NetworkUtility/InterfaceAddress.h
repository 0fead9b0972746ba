#pragma once

#include <QString>

namespace quorvel {

// One entry of the system's interface address list, with the address already
// in numeric text form. NetworkInfo filters lists of these, so tests can hand
// it a table instead of the machine's own list.
struct InterfaceAddress {
  QString interfaceName;
  int family = 0;  // AF_INET or AF_INET6; anything else is ignored
  QString address;

  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

}  // namespace quorvel
