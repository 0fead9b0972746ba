/*
 * Checks how a flat list of interface addresses is grouped into interfaces, filtered down to local
 * addresses and reduced to one primary address, and how device identifiers and interface equality
 * behave. Most tests pass the fixed list kMachine, so their results do not depend on the computer
 * they run on; the system list test and the start of the identifier test ask the real system.
 * Because the same list goes through several filters, the expected results differ just where the
 * filters do. Results are expected in the order of the input list.
 */
#include "NetworkUtility/NetworkInfo.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace quorvel;

namespace {

InterfaceAddress v4(const char* name, const char* address) {
  return {QString::fromUtf8(name), AF_INET, QString::fromUtf8(address)};
}
InterfaceAddress v6(const char* name, const char* address) {
  return {QString::fromUtf8(name), AF_INET6, QString::fromUtf8(address)};
}

// A machine with every kind of interface the filters have to sort out.
const std::vector<InterfaceAddress> kMachine = {
    v4("lo", "127.0.0.1"),
    v6("lo", "::1"),
    {QStringLiteral("en0"), AF_PACKET, QStringLiteral("00:11:22:33:44:55")},
    v4("en0", "192.168.1.20"),
    v6("en0", "fe80::1c2a:55ff:fe10:9a3b%en0"),
    v6("en0", "2001:db8::5"),
    v4("utun3", "10.8.0.2"),
    v4("tun0", "10.9.0.2"),
    v4("docker0", "172.17.0.1"),
    v4("vlan5", "10.5.0.1"),
    v4("bond0", "10.6.0.1"),
    v4("eth1.10", "10.10.0.1"),
    v4("wlan0", "192.168.7.3"),
    v6("br0", "2001:db8::77"),
    v4("bridge100", "192.168.64.1"),
    v4("eth0", "192.168.2.9"),
};

QStringList names(const QList<NetworkInterface>& interfaces) {
  QStringList result;
  for (const auto& i : interfaces) result.append(i.name);
  return result;
}

}  // namespace

TEST(NetworkInfo, InterfacesGroupAddressesAndDropOthers) {
  const auto interfaces = NetworkInfo::interfaces(kMachine, {{QStringLiteral("en0"), QStringLiteral("Ethernet")}});
  // Names come in order of first appearance, and en0 appears once although it has four entries.
  // lo, utun3, tun0 and docker0 drop out, while bridge100 stays, so a bridge is not dropped as
  // such.
  EXPECT_EQ(names(interfaces), (QStringList{"en0", "vlan5", "bond0", "eth1.10", "wlan0", "br0", "bridge100", "eth0"}));

  const NetworkInterface& en0 = interfaces.front();
  EXPECT_EQ(en0.displayName, QStringLiteral("Ethernet"));
  // Of en0's four entries the AF_PACKET hardware address and the link-local fe80 address are gone;
  // the other two keep their order.
  EXPECT_EQ(en0.addresses, (QStringList{"192.168.1.20", "2001:db8::5"}));
  EXPECT_EQ(en0.labelWithAddress(), QStringLiteral("Ethernet (192.168.1.20)"));

  // No display name known: the kernel name; no IPv4 address: no address in the label.
  const NetworkInterface& br0 = interfaces[5];
  // Index 5 counts the grouped interfaces, not the entries of kMachine: en0 is 0, vlan5 1, bond0
  // 2, eth1.10 3, wlan0 4 and br0 5.
  EXPECT_EQ(br0.displayName, QStringLiteral("br0"));
  EXPECT_FALSE(br0.ipv4Address().has_value());
  EXPECT_EQ(br0.labelWithAddress(), QStringLiteral("br0"));
}

TEST(NetworkInfo, LocalAddressesLeaveOutVlanAndBond) {
  // Stricter than the interface list above: vlan5 and bond0 go, and so does eth1.10, whose name
  // has a dotted suffix instead of a vlan prefix. The remaining addresses form one flat list.
  EXPECT_EQ(NetworkInfo::localAddresses(kMachine),
            (QStringList{"192.168.1.20", "2001:db8::5", "192.168.7.3", "2001:db8::77", "192.168.64.1",
                         "192.168.2.9"}));
}

TEST(NetworkInfo, PrimaryAddressPrefersIpv4) {
  struct Case {
    const char* what;
    std::vector<InterfaceAddress> list;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"whole machine", kMachine, QStringLiteral("192.168.1.20")},
      {"IPv4 after IPv6", {v6("en1", "2001:db8::9"), v4("eth0", "10.0.0.4")}, QStringLiteral("10.0.0.4")},
      {"IPv6 only", {v6("en0", "fe80::1"), v6("en0", "2001:db8::5"), v4("lo", "127.0.0.1")},
       QStringLiteral("2001:db8::5")},
      {"only vlan/bond/loopback", {v4("vlan1", "10.0.0.1"), v4("bond0", "10.0.0.2"), v4("lo", "127.0.0.1")},
       std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkInfo::primaryAddress(c.list), c.expected) << c.what;
}

TEST(NetworkInfo, AddressOfInterface) {
  EXPECT_EQ(NetworkInfo::address(QStringLiteral("en0"), kMachine), QStringLiteral("192.168.1.20"));
  // Asking by name reaches bond0, which localAddresses leaves out.
  EXPECT_EQ(NetworkInfo::address(QStringLiteral("bond0"), kMachine), QStringLiteral("10.6.0.1"));
  EXPECT_FALSE(NetworkInfo::address(QString(), kMachine));
  EXPECT_FALSE(NetworkInfo::address(QStringLiteral("en9"), kMachine));
  EXPECT_FALSE(NetworkInfo::address(QStringLiteral("br0"), kMachine));   // IPv6 only
  // A named interface counts although the interface list leaves it out.
  EXPECT_EQ(NetworkInfo::address(QStringLiteral("lo"), kMachine), QStringLiteral("127.0.0.1"));
  // The IPv6 entry of lo comes first here, so the lookup must go on past a matching name until the
  // family fits too.
  EXPECT_EQ(NetworkInfo::address(QStringLiteral("lo"), {v6("lo", "::1"), v4("lo", "127.0.0.1")}),
            QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(NetworkInfo::address(QStringLiteral("en"), kMachine));    // exact names only
}

TEST(NetworkInfo, ReadsTheSystemList) {
  // Every machine has a loopback address; it is read but never offered.
  const auto list = NetworkInfo::systemAddresses();
  EXPECT_NE(std::find(list.begin(), list.end(), v4("lo", "127.0.0.1")), list.end());
  // AF_PACKET entries like the one in kMachine must not come out of the system reader.
  for (const auto& entry : list) EXPECT_TRUE(entry.family == AF_INET || entry.family == AF_INET6);
  EXPECT_FALSE(names(NetworkInfo::interfaces()).contains(QStringLiteral("lo")));
  EXPECT_FALSE(NetworkInfo::localAddresses().contains(QStringLiteral("127.0.0.1")));
  EXPECT_EQ(NetworkInfo::address(QStringLiteral("lo")), QStringLiteral("127.0.0.1"));
}

TEST(NetworkInfo, DeviceIdentifierIsShortStableAndDistinct) {
  const QString id = NetworkInfo::deviceIdentifier();
  EXPECT_EQ(id.size(), 16);
  // '=' is the padding character of Base64; an identifier must not carry it.
  EXPECT_FALSE(id.contains(QLatin1Char('=')));
  EXPECT_EQ(id, NetworkInfo::deviceIdentifier());
  EXPECT_FALSE(NetworkInfo::hostName().isEmpty());

  // Host names that share their first 12 characters still get different identifiers.
  const QString os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
  // The two names have 17 characters and differ in the last one alone, so an identifier cut from
  // the first 16 characters of the name would be the same for both.
  const QString a = NetworkInfo::deviceIdentifier(QStringLiteral("studio-mac-mini-1"), os);
  const QString b = NetworkInfo::deviceIdentifier(QStringLiteral("studio-mac-mini-2"), os);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 16);
  // The same host with a slightly different system string must also give another identifier, so
  // both arguments count.
  EXPECT_NE(a, NetworkInfo::deviceIdentifier(QStringLiteral("studio-mac-mini-1"), os + QStringLiteral(".1")));
}

TEST(NetworkInfo, EqualityAndHashFollowAllFields) {
  const NetworkInterface a{QStringLiteral("en0"), QStringLiteral("Ethernet"), {"10.0.0.1", "2001:db8::1"}};
  NetworkInterface reordered = a;
  // Same addresses, other order: the list is compared by position, so this must be unequal.
  reordered.addresses = {"2001:db8::1", "10.0.0.1"};
  NetworkInterface renamed = a;
  renamed.displayName = QStringLiteral("en0");
  EXPECT_EQ(a, NetworkInterface(a));
  // Equal values must hash alike. Nothing is asked of the hashes of unequal values, since those
  // may collide.
  EXPECT_EQ(qHash(a), qHash(NetworkInterface(a)));
  EXPECT_NE(a, reordered);
  EXPECT_NE(a, renamed);
}
