#pragma once

#include <QString>

struct AvahiAddress;

namespace quorvel {

// The numeric text of an address Avahi reported on `interface`, a link-local IPv6 address
// with its interface ("fe80::1%eth0"), since it is usable only there.
QString avahiAddressText(const AvahiAddress& address, int interface);

}  // namespace quorvel
