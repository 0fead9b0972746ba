/*
 * Formats an Avahi address as text, adding the interface name for link-local IPv6.
 */
#include "NetworkBroadcast/AvahiAddressText.h"

#include <avahi-common/address.h>

#include <net/if.h>

namespace quorvel {

QString avahiAddressText(const AvahiAddress& address, int interface) {
  char text[AVAHI_ADDRESS_STR_MAX] = {};
  avahi_address_snprint(text, sizeof text, &address);
  QString result = QString::fromLatin1(text);
  // Tests for fe80::/10: the mask keeps the second byte's top two bits, so fe80 to febf match.
  if (address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xFE &&
      (address.data.ipv6.address[1] & 0xC0) == 0x80) {
    char name[IF_NAMESIZE] = {};
    // Without a name for the index, the address stays unscoped.
    if (if_indextoname(static_cast<unsigned>(interface), name)) result += QLatin1Char('%') + QString::fromLatin1(name);
  }
  return result;
}

}  // namespace quorvel
