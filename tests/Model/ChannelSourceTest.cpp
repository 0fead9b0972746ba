/*
 * Exercises how a channel source is kept up to date and turned into something to connect to. Local
 * sources re-read their channel from the device. Network sources are matched against discovered
 * services and resolved to one endpoint or an ordered list, using binary address records built by
 * the helpers here. The last tests cover which host names and ports are accepted for dialling.
 */
#include "Model/ChannelSource.h"
#include "Model/NetworkHostValidation.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

namespace quorvel {
namespace {

AudioChannelDescriptor ch(std::uint32_t index, std::optional<QString> name, std::uint32_t stream) {
  return AudioChannelDescriptor(index, std::move(name), stream);
}

TEST(LocalAudioSourceTest, RefreshChannelTable) {
  // The device has channels 0 and 2, so an index is not the same as a position in the list.
  const AudioDeviceDescriptor device{"dev", "Device", "", {ch(0, std::nullopt, 0), ch(2, "Two", 0)}, {}};
  struct Case {
    const char* what;
    std::optional<AudioDeviceDescriptor> device;
    std::optional<AudioChannelDescriptor> before;
    std::optional<AudioChannelDescriptor> after;
  };
  // The lookup goes by index alone, and name and stream are then taken from the device: a stored
  // channel 2 without a name becomes "Two". A selection whose index is missing, such as 5, is kept
  // as it was, whereas having no device at all clears it.
  const Case cases[] = {
      {"no device clears the selection", std::nullopt, ch(2, std::nullopt, 0), std::nullopt},
      {"no selection stays none", device, std::nullopt, std::nullopt},
      {"index the device lacks is kept", device, ch(5, "Five", 1), ch(5, "Five", 1)},
      {"different name is re-read", device, ch(2, std::nullopt, 0), ch(2, "Two", 0)},
      {"different stream is re-read", device, ch(0, std::nullopt, 3), ch(0, std::nullopt, 0)},
      {"identical stays", device, ch(0, std::nullopt, 0), ch(0, std::nullopt, 0)},
  };
  for (const auto& c : cases) {
    LocalAudioSource source{c.device, c.before, true, "pw"};
    source.refreshChannel();
    EXPECT_EQ(source.channel, c.after) << c.what;
    // Refreshing may change only the channel; sharing and password must survive even when the
    // selection is cleared.
    EXPECT_TRUE(source.shareOnNetwork) << c.what;
    EXPECT_EQ(source.channelPassword, "pw") << c.what;
  }
}

// Builds a 16-byte socket address by hand: length in byte 0, family in byte 1, port at offset 2
// and address at offset 4. Length and family are literals, so the layout does not depend on the
// platform's own headers.
QByteArray ipv4Record(const char* dotted, std::uint16_t port) {
  QByteArray record(16, '\0');
  record[0] = 16;
  record[1] = 2;
  // The port is stored in network byte order: 25000 is 0x61A8, so the bytes are 61 A8 on any host.
  const std::uint16_t networkPort = htons(port);
  std::memcpy(record.data() + 2, &networkPort, 2);
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  std::memcpy(record.data() + 4, &address, 4);
  return record;
}

// The IPv6 form takes 28 bytes with the address at offset 8. The last four bytes, from offset 24,
// hold the scope and stay zero unless a test fills them in.
QByteArray ipv6Record(const char* text, std::uint16_t port) {
  QByteArray record(28, '\0');
  record[0] = 28;
  record[1] = 30;
  const std::uint16_t networkPort = htons(port);
  std::memcpy(record.data() + 2, &networkPort, 2);
  in6_addr address{};
  inet_pton(AF_INET6, text, &address);
  std::memcpy(record.data() + 8, &address, 16);
  return record;
}

TEST(NetworkChannelSourceTest, EndpointFromAddressRecords) {
  EXPECT_EQ(NetworkChannelSource::endpoint(ipv4Record("192.168.1.20", 25000)),
            (NetworkEndpoint{"192.168.1.20", 25000}));
  EXPECT_EQ(NetworkChannelSource::endpoint(ipv6Record("fe80::1", 443)), (NetworkEndpoint{"fe80::1", 443}));

  // Claims the IPv6 family with only 16 of the 28 bytes, so the length has to be checked against
  // the family before the address is read.
  QByteArray v6FamilyTooShort = ipv4Record("10.0.0.1", 1);
  v6FamilyTooShort[1] = 30;
  EXPECT_FALSE(NetworkChannelSource::endpoint(v6FamilyTooShort));
  QByteArray otherFamily = ipv4Record("10.0.0.1", 1);
  otherFamily[1] = 1;
  EXPECT_FALSE(NetworkChannelSource::endpoint(otherFamily));
  // One byte short of a full IPv4 record.
  EXPECT_FALSE(NetworkChannelSource::endpoint(ipv4Record("10.0.0.1", 1).left(15)));
  EXPECT_FALSE(NetworkChannelSource::endpoint(QByteArray()));
}

TEST(NetworkChannelSourceTest, ResolvedEndpointTable) {
  using Manual = NetworkChannelSource::ManualConnection;
  using Bonjour = NetworkChannelSource::BonjourConnection;
  DiscoveredService named{"M1", "Studio", std::nullopt, QStringLiteral("studio.local."), 25000};
  DiscoveredService twoDots{"M2", "Booth", std::nullopt, QStringLiteral("booth.local.."), 25001};
  DiscoveredService noName{"M3", "", std::nullopt, QStringLiteral("plain.local"), 25002};
  // The record's port, 26000, differs from the service's own port, 1, to show that the record's
  // port is used when resolving by address.
  DiscoveredService byAddress{"M4", "Rack", QList<QByteArray>{ipv4Record("10.1.2.3", 26000)}, QString(), 1};
  DiscoveredService badFirst{"M5", "Bad", QList<QByteArray>{QByteArray(4, '\0'), ipv4Record("10.9.9.9", 1)},
                             std::nullopt, 1};
  DiscoveredService badPort{"M6", "Port", std::nullopt, QStringLiteral("port.local"), 70000};
  const QList<DiscoveredService> services{named, twoDots, noName, byAddress, badFirst, badPort};

  struct Case {
    const char* what;
    std::optional<NetworkChannelSource::Connection> connection;
    std::optional<NetworkEndpoint> expected;
  };
  // The Bonjour text is the machine ID followed directly by the name, so "M1Studio" finds M1 and
  // "M1" alone does not. M3 has an empty name, which makes its bare ID a full match.
  const Case cases[] = {
      {"no connection", std::nullopt, std::nullopt},
      {"manual is returned unchecked", Manual{"", 7}, NetworkEndpoint{"", 7}},
      {"one trailing dot removed", Bonjour{"M1Studio"}, NetworkEndpoint{"studio.local", 25000}},
      {"only one of two dots removed", Bonjour{"M2Booth"}, NetworkEndpoint{"booth.local.", 25001}},
      {"machine ID alone does not match", Bonjour{"M1"}, std::nullopt},
      {"machine ID alone matches an empty name", Bonjour{"M3"}, NetworkEndpoint{"plain.local", 25002}},
      {"first address when no host name", Bonjour{"M4Rack"}, NetworkEndpoint{"10.1.2.3", 26000}},
      {"an unreadable address is passed over", Bonjour{"M5Bad"}, NetworkEndpoint{"10.9.9.9", 1}},
      {"port out of range", Bonjour{"M6Port"}, std::nullopt},
      {"unknown machine", Bonjour{"nobody"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NetworkChannelSource(c.connection).resolvedEndpoint(services), c.expected) << c.what;
  }
}

// After a name collision a publisher is announced as "Name #2": a subscription stored as
// machine ID + name follows the machine ID; the stored name only breaks a tie.
TEST(NetworkChannelSourceTest, RenamedPublisherIsFoundByMachineID) {
  using Bonjour = NetworkChannelSource::BonjourConnection;
  // Each service has its own port, which lets the table below name the expected one by port alone.
  const DiscoveredService otherStudio{"B", "Studio", std::nullopt, QStringLiteral("b.local"), 1};
  const DiscoveredService renamed{"A", "Studio #2", std::nullopt, QStringLiteral("a2.local"), 2};
  const DiscoveredService elsewhere{"A", "Booth", std::nullopt, QStringLiteral("a3.local"), 3};
  const DiscoveredService exact{"A", "Studio", std::nullopt, QStringLiteral("a.local"), 4};
  struct Case {
    const char* what;
    QString storedMachineID;  // what the channel list answered; empty in older documents
    QList<DiscoveredService> services;
    std::optional<int> expectedPort;
  };
  // Preference runs from the exact name, through a numbered form such as "Studio #2", to any
  // announcement by that machine. A service of another machine is never taken, even under the same
  // name.
  const Case cases[] = {
      {"id and name announced: that one", "A", {otherStudio, renamed, exact}, 4},
      {"renamed: the same machine, not the other machine of that name", "A", {otherStudio, renamed}, 2},
      {"renamed, no machine ID stored: the ID part of the stored identity", "", {otherStudio, renamed}, 2},
      {"a renamed form of the name beats another name", "A", {elsewhere, renamed}, 2},
      {"any announcement of the machine beats none", "A", {otherStudio, elsewhere}, 3},
      {"machine not announced", "A", {otherStudio}, std::nullopt},
      {"another stored machine ID is not followed", "C", {renamed}, std::nullopt},
  };
  for (const auto& c : cases) {
    NetworkChannelSource source(Bonjour{QStringLiteral("AStudio")});
    // When this is empty, the ID has to come from the stored identity: "AStudio" without the name
    // "Studio" leaves "A".
    source.machineID = c.storedMachineID;
    source.machineName = QStringLiteral("Studio");
    const auto endpoint = source.resolvedEndpoint(c.services);
    EXPECT_EQ(endpoint ? std::optional<int>(endpoint->port) : std::nullopt, c.expectedPort) << c.what;
  }
}

// A machine seen on several interfaces and protocols: every address is dialled, routable
// IPv4 first, link-local (with its scope) last.
TEST(NetworkChannelSourceTest, EndpointsAreOrderedForDialling) {
  // Scope 1 is written in host byte order and is expected back as the suffix %lo, so the test
  // relies on interface 1 being named lo, as it is on Linux.
  QByteArray scoped = ipv6Record("fe80::7", 25000);
  const std::uint32_t loopbackScope = 1;
  std::memcpy(scoped.data() + 24, &loopbackScope, 4);
  struct Case {
    const char* what;
    DiscoveredService service;
    QList<NetworkEndpoint> expected;
  };
  // Inputs are listed out of order on purpose. In the first case the scoped address comes first
  // and must end last, and the identical host name must not add a second entry. In the last case
  // the 3-byte record cannot be read and port 70000 rules out the host name, which leaves an empty
  // list.
  const Case cases[] = {
      {"link-local last, routable IPv4 before IPv6",
       {"M", "A", QList<QByteArray>{scoped, ipv6Record("2001:db8::5", 25000), ipv4Record("169.254.3.4", 25000),
                                    ipv4Record("192.168.1.9", 25000)},
        QStringLiteral("fe80::7%lo"), 25000},
       {{"192.168.1.9", 25000}, {"2001:db8::5", 25000}, {"169.254.3.4", 25000}, {"fe80::7%lo", 25000}}},
      {"the announced host name joins the addresses once",
       {"M", "B", QList<QByteArray>{ipv4Record("10.0.0.2", 25000)}, QStringLiteral("10.0.0.2"), 25000},
       {{"10.0.0.2", 25000}}},
      {"a host name goes after routable addresses",
       {"M", "C", QList<QByteArray>{ipv4Record("10.0.0.3", 25000)}, QStringLiteral("studio.local."), 25000},
       {{"10.0.0.3", 25000}, {"studio.local", 25000}}},
      {"unreadable records and bad ports are left out",
       {"M", "D", QList<QByteArray>{QByteArray(3, '\0')}, QStringLiteral("d.local"), 70000}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NetworkChannelSource::orderedEndpoints(c.service), c.expected) << c.what;
  }
}

TEST(NetworkChannelSourceTest, EveryTextTakesPartInEquality) {
  NetworkChannelSource a(NetworkChannelSource::BonjourConnection{"x"});
  NetworkChannelSource b = a;
  // Only the channel name differs here, and that alone must break equality although both point to
  // the same connection.
  b.channelName = "other";
  EXPECT_NE(a, b);
  EXPECT_NE(ChannelSource(a), ChannelSource(LocalAudioSource{}));
}

TEST(NetworkHostValidationTest, HostNamesAndAddressLiteralsOnly) {
  struct Case {
    const char* host;
    bool accepted;
  };
  // Ports, schemes and user parts are refused because the field takes a bare host. Digits with
  // dots must form a complete IPv4 address, so "1.2.3" fails too. A scope needs a non-empty name
  // after the percent sign, without a slash.
  const Case cases[] = {
      {"studio.local", true},
      {"studio.local.", true},
      {"localhost", true},
      {"my-host-2", true},
      {"192.168.1.20", true},
      {"::1", true},
      {"[::1]", true},
      {"fe80::1%eth0", true},
      {"", false},
      {" studio.local", false},
      {"studio local", false},
      {"studio.local:25000", false},
      {"http://studio.local", false},
      {"user@studio.local", false},
      {"studio..local", false},
      {"-studio.local", false},
      {"studio_1.local", false},
      {"1.2.3", false},
      {"999.1.1.1", false},
      {"fe80::1%", false},
      {"fe80::1%eth0/x", false},
      {"st\xc3\xbc" "dio.local", false},
      {"line\nbreak", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAcceptableNetworkHost(QString::fromUtf8(c.host)), c.accepted) << c.host;
  }
  // A label may hold 63 characters, the DNS limit; the pair tests both sides of it.
  EXPECT_FALSE(isAcceptableNetworkHost(QString(64, 'a') + ".local"));
  EXPECT_TRUE(isAcceptableNetworkHost(QString(63, 'a') + ".local"));
}

TEST(NetworkHostValidationTest, DialableEndpointNeedsAnAcceptableHostAndAPortFrom1To65535) {
  struct Case {
    const char* host;
    int port;
    bool dialable;
  };
  // Both parts must pass. Ports 1 and 65535 are the accepted ends, with 0 and 65536 just outside,
  // and a good port does not rescue an empty host or one with a port in its text.
  const Case cases[] = {
      {"studio.local", 25000, true}, {"192.168.1.20", 1, true}, {"::1", 65535, true},
      {"studio.local", 0, false},    {"studio.local", -1, false}, {"studio.local", 65536, false},
      {"", 25000, false},            {"studio.local:25000", 25000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isDialableNetworkEndpoint(QString::fromUtf8(c.host), c.port), c.dialable) << c.host << " " << c.port;
  }
}

}  // namespace
}  // namespace quorvel
