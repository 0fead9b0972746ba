/*
 * Reads the machine's interface addresses, host name and system version, and derives from them the
 * interface list, the local and primary addresses and a short device identifier. Overloads without
 * a list take a fresh snapshot from systemAddresses() and pass it to the overload that does the
 * work. Those share accepted(), which drops unusable entries and applies a name rule that differs
 * by purpose: broad for the interface list, narrower for local addresses, an exact match for one
 * named interface.
 */
#include "NetworkUtility/NetworkInfo.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace quorvel {
namespace {

// Gives nothing for invalid UTF-8 instead of text with replacement characters, so callers can skip
// the entry. The error state is known only after the conversion, hence the order. `text` must not
// be null, as its length is measured first.
std::optional<QString> decodeUtf8(const char* text) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString decoded = decoder(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

// A plain, case-sensitive prefix test: "en" takes "enp3s0", and "br" also takes "bridge0".
bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes) {
  for (const char* prefix : prefixes) {
    if (name.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

// en*, bridge*, vlan*, bond*, and the kernel's usual names: eth*, wl*, br*,
// and VLAN devices named like eth0.10.
bool acceptedForInterfaces(const QString& name) {
  // The dot test stands apart from the prefixes, so a name such as "tun0.5" is accepted as well.
  return startsWithAny(name, {"en", "bridge", "vlan", "bond", "eth", "wl", "br"}) ||
         name.contains(QLatin1Char('.'));
}

// Ethernet/Wi-Fi and bridges only; VLAN devices stay out like vlan* does.
bool acceptedForLocalAddresses(const QString& name) {
  // The prefix alone is not enough here: "eth0.10" begins with "eth" and would pass without the
  // dot test.
  return startsWithAny(name, {"en", "eth", "wl", "bridge", "br"}) && !name.contains(QLatin1Char('.'));
}

// Keeps the order of the list, which matters to the callers that take the first match. The checks
// on family, empty texts and link-local addresses apply whatever name filter is given.
template <typename Filter>
std::vector<InterfaceAddress> accepted(const std::vector<InterfaceAddress>& list, Filter&& nameFilter) {
  std::vector<InterfaceAddress> result;
  for (const auto& entry : list) {
    if (entry.family != AF_INET && entry.family != AF_INET6) continue;
    if (entry.interfaceName.isEmpty() || entry.address.isEmpty()) continue;
    if (!nameFilter(entry.interfaceName)) continue;
    // Testing only the start also catches the scoped form, such as "fe80::1%eth0".
    if (entry.family == AF_INET6 && entry.address.startsWith(QLatin1String("fe80:"), Qt::CaseInsensitive))
      continue;  // link-local
    result.push_back(entry);
  }
  return result;
}

}  // namespace

std::vector<InterfaceAddress> NetworkInfo::systemAddresses() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return {};
  // Owns the list from here on, so it is freed on every way out; the texts kept below are copies.
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);

  std::vector<InterfaceAddress> result;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, with a null ifa_addr.
    if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    auto name = decodeUtf8(entry->ifa_name);
    if (!name) continue;
    std::array<char, NI_MAXHOST> host{};
    // getnameinfo needs the size of the structure that belongs to the family.
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // NI_NUMERICHOST asks for the address as digits, so no name lookup takes place. An entry that
    // cannot be converted is left out and the rest are still read.
    if (getnameinfo(entry->ifa_addr, length, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    host.back() = '\0';
    auto address = decodeUtf8(host.data());
    if (!address) continue;
    result.push_back({*name, family, *address});
  }
  return result;
}

QList<NetworkInterface> NetworkInfo::interfaces() {
  return interfaces(systemAddresses(), interfaceDisplayNames());
}

QList<NetworkInterface> NetworkInfo::interfaces(const std::vector<InterfaceAddress>& list,
                                                const DisplayNames& displayNames) {
  QList<NetworkInterface> result;
  for (const auto& entry : accepted(list, acceptedForInterfaces)) {
    // Entries of one interface need not be adjacent. For eth0 with A, wlan0 with B and eth0 with
    // C, the result is eth0 with A and C, then wlan0 with B.
    auto existing = std::find_if(result.begin(), result.end(),
                                 [&](const NetworkInterface& i) { return i.name == entry.interfaceName; });
    if (existing == result.end()) {
      result.append({entry.interfaceName, displayNames.value(entry.interfaceName, entry.interfaceName),
                     QStringList{entry.address}});
    } else {
      existing->addresses.append(entry.address);
    }
  }
  return result;
}

QStringList NetworkInfo::localAddresses() { return localAddresses(systemAddresses()); }

QStringList NetworkInfo::localAddresses(const std::vector<InterfaceAddress>& list) {
  QStringList result;
  for (const auto& entry : accepted(list, acceptedForLocalAddresses)) result.append(entry.address);
  return result;
}

std::optional<QString> NetworkInfo::primaryAddress() { return primaryAddress(systemAddresses()); }

std::optional<QString> NetworkInfo::primaryAddress(const std::vector<InterfaceAddress>& list) {
  const QStringList addresses = localAddresses(list);
  if (addresses.isEmpty()) return std::nullopt;
  // Only the texts are left at this point, so a dot stands for IPv4. An IPv4 address wins even
  // when IPv6 addresses come before it.
  for (const QString& address : addresses) {
    if (address.contains(QLatin1Char('.'))) return address;
  }
  return addresses.first();
}

std::optional<QString> NetworkInfo::address(const QString& interfaceName) {
  // Checked here as well as in the overload, which saves reading the system's list for an empty
  // name.
  if (interfaceName.isEmpty()) return std::nullopt;
  return address(interfaceName, systemAddresses());
}

std::optional<QString> NetworkInfo::address(const QString& interfaceName,
                                            const std::vector<InterfaceAddress>& list) {
  if (interfaceName.isEmpty()) return std::nullopt;
  // A named interface is taken whatever its kind: a person may name one the list leaves out
  // (loopback, a tunnel).
  const auto named = accepted(list, [&](const QString& name) { return name == interfaceName; });
  // An interface that has only IPv6 addresses gives nothing, and TranscriptSharingService then
  // treats it as having no address to bind.
  for (const auto& entry : named) {
    if (entry.family == AF_INET) return entry.address;
  }
  return std::nullopt;
}

QString NetworkInfo::hostName() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  // One byte less than the array is offered, so the last zero stays in place and ends the text
  // even if the name is cut off.
  if (gethostname(name.data(), name.size() - 1) != 0) return QSysInfo::machineHostName();
  return QString::fromUtf8(name.data());
}

QString NetworkInfo::operatingSystemVersionText() { return QSysInfo::prettyProductName(); }

QString NetworkInfo::deviceIdentifier() { return deviceIdentifier(hostName(), operatingSystemVersionText()); }

QString NetworkInfo::deviceIdentifier(const QString& hostName, const QString& operatingSystemVersion) {
  // Hashing first, so that hosts whose names share a long prefix still differ
  // within the 16 characters kept.
  const QByteArray text = (hostName + QLatin1Char('-') + operatingSystemVersion).toUtf8();
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.constData()), static_cast<size_t>(text.size()),
         digest.data());
  // The 32 digest bytes become 44 Base64 characters, one of them "=". The 16 kept carry the first
  // 12 bytes (96 bits) and may include "+" or "/".
  QByteArray encoded = QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toBase64();
  encoded.replace("=", "");
  return QString::fromLatin1(encoded.left(16));
}

NetworkInfo::DisplayNames NetworkInfo::interfaceDisplayNames() { return {}; }

}  // namespace quorvel
