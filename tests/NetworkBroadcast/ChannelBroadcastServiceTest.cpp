/*
 * Checks how channels and groups are turned into the configuration shared on the network, and how
 * a running service acts on one. The first three tests only call Configuration::make and compare
 * its result. The fixture's tests run a real service and a Bonjour browser against the Avahi
 * daemon. There, update comes first, then browsing, then a wait until the machine is listed, and
 * only then a subscription, because connecting uses the services discovered up to that moment.
 * Answers arrive through callbacks, which the helpers turn into blocking calls with promises and
 * futures.
 */
#include "NetworkBroadcast/BonjourDiscovery.h"
#include "NetworkBroadcast/ChannelBroadcastService.h"
#include "Model/NetworkChannelSource.h"
#include "Model/OnwardSharing.h"
#include "NetworkBroadcast/SharingCalls.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"

#include "CommonHelpers/UuidRawValue.h"
#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <net/if.h>
#include <sys/socket.h>

#include <future>

namespace quorvel {
namespace {

using Configuration = ChannelBroadcastService::Configuration;

// A channel without a locale takes the default passed to Configuration::make: "Marked" below is
// announced in en_US, while "Member" brings its own fr_FR and keeps it.
CommunicationChannel localChannel(const QString& name, bool shared, const QString& password = {},
                                  std::optional<LocaleIdentifier> locale = std::nullopt) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  LocalAudioSource source;
  source.shareOnNetwork = shared;
  source.channelPassword = password;
  channel.source = source;
  channel.speechLocale = locale;
  return channel;
}

// The non-empty channel password is what makes this channel count as protected on its way in. A
// default NetworkChannelSource has none and is passed on as open.
CommunicationChannel networkChannel(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource source;
  source.channelPassword = QStringLiteral("remote-secret");
  channel.source = source;
  return channel;
}

TEST(ChannelBroadcastConfiguration, SharesMarkedChannelsAndEveryMemberOfASharedGroup) {
  const auto marked = localChannel(QStringLiteral("Marked"), true, QStringLiteral("pw"));
  const auto unmarkedMember = localChannel(QStringLiteral("Member"), false, QStringLiteral("member-pw"),
                                           LocaleIdentifier{QStringLiteral("fr_FR")});
  const auto remoteMember = networkChannel(QStringLiteral("Remote"));
  const auto unshared = localChannel(QStringLiteral("Private"), false, QStringLiteral("x"));
  // This id belongs to no item. It must produce no channel entry, yet remain in the shared group's
  // list of ids.
  const QUuid missing = QUuid::createUuid();
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Team");
  group.shareOnNetwork = true;
  group.color = RgbaColor{1.0, 0.0, 0.0, 1.0};
  group.groupPassword = QStringLiteral("group-pw");
  // The marked channel is shared twice over, by its own flag and as a member here. It must still
  // come out once, and with its own password "pw" instead of the group's.
  group.channels = {unmarkedMember.id, missing, remoteMember.id, marked.id};
  // Never marked as shared, so neither this group nor its member may show up. The exact counts of
  // three channels and one group below cover that.
  CommunicationGroup privateGroup(QUuid::createUuid());
  privateGroup.channels = {unshared.id};

  const auto configuration = Configuration::make(
      true, QStringLiteral("Desk"), 25000, QStringLiteral("0.0.0.0"), QStringLiteral("ID"), QStringLiteral("m"),
      {marked, unmarkedMember, remoteMember, unshared, group, privateGroup}, LocaleIdentifier{QStringLiteral("en_US")});

  // The size is asserted, not just expected, because the lines after it index into the list.
  ASSERT_EQ(configuration.channels.size(), 3);
  EXPECT_EQ(configuration.channels[0],
            (Configuration::Channel{marked.id, QStringLiteral("Marked"), {QStringLiteral("en_US")}, QStringLiteral("pw")}));
  // A local member that is not marked itself comes in through the group, but its own password
  // still takes precedence over "group-pw".
  EXPECT_EQ(configuration.channels[1], (Configuration::Channel{unmarkedMember.id, QStringLiteral("Member"),
                                                               {QStringLiteral("fr_FR")}, QStringLiteral("member-pw")}));
  // Received under a password: it goes on behind the group's password, for the channel route too.
  EXPECT_EQ(configuration.channels[2], (Configuration::Channel{remoteMember.id, QStringLiteral("Remote"),
                                                               {QStringLiteral("en_US")}, QStringLiteral("group-pw")}));
  ASSERT_EQ(configuration.groups.size(), 1);
  EXPECT_EQ(configuration.groups[0].channelIDs, group.channels);  // the missing member stays listed
  // Each colour part is scaled from 0.0–1.0 to two hex digits, so 1.0, 0.0, 0.0 gives FF, 00, 00.
  // The alpha value does not appear in the text.
  EXPECT_EQ(configuration.groups[0].colorHex, QStringLiteral("#FF0000"));
  EXPECT_EQ(configuration.groups[0].password, QStringLiteral("group-pw"));
}

// A channel received under another machine's password is passed on only behind a password
// of this machine; an open one goes on as it came.
TEST(ChannelBroadcastConfiguration, ProtectedRemoteChannelsGoOnOnlyBehindAPasswordOfOurs) {
  const auto locked = networkChannel(QStringLiteral("Locked"));
  CommunicationChannel open(QUuid::createUuid());
  open.name = QStringLiteral("Open");
  open.source = NetworkChannelSource{};
  struct Case {
    const char* what;
    QString machinePassword;
    QString groupPassword;
    std::optional<QString> lockedPassword;  // none: left out
  };
  // An empty password and no password at all mean different things here. With only the machine
  // password "m" the locked channel is passed on with an empty password of its own, since the
  // machine's already guards it. Once the group has "g", that is used, whether or not "m" is set.
  // With neither, the channel is left out.
  const Case cases[] = {
      {"no password of ours", {}, {}, std::nullopt},
      {"our machine password", QStringLiteral("m"), {}, QString()},
      {"our group password", {}, QStringLiteral("g"), QStringLiteral("g")},
      {"both", QStringLiteral("m"), QStringLiteral("g"), QStringLiteral("g")},
  };
  for (const auto& c : cases) {
    CommunicationGroup group(QUuid::createUuid());
    group.shareOnNetwork = true;
    group.groupPassword = c.groupPassword;
    group.channels = {locked.id, open.id};
    const QList<CommunicationItem> items{locked, open, group};
    const auto configuration = Configuration::make(true, {}, 25000, QStringLiteral("0.0.0.0"), QStringLiteral("ID"),
                                                   c.machinePassword, items, LocaleIdentifier{QStringLiteral("en")});
    // Looked up by id and not by position, since the locked channel may be absent and the open one
    // may be in the list too.
    const auto found = std::find_if(configuration.channels.begin(), configuration.channels.end(),
                                    [&](const auto& channel) { return channel.id == locked.id; });
    EXPECT_EQ(found != configuration.channels.end(), c.lockedPassword.has_value()) << c.what;
    if (found != configuration.channels.end() && c.lockedPassword) {
      EXPECT_EQ(found->password, *c.lockedPassword) << c.what;
    }
    ASSERT_EQ(configuration.groups.size(), 1);
    // A withheld channel also disappears from the group's ids. This differs from an id that
    // matches no item, which stays listed.
    EXPECT_EQ(configuration.groups[0].channelIDs.contains(locked.id), c.lockedPassword.has_value()) << c.what;
    EXPECT_TRUE(configuration.groups[0].channelIDs.contains(open.id)) << c.what;
    // The separate list of withheld channels must agree with what make left out: one channel in
    // the first case, none in the other three.
    EXPECT_EQ(OnwardSharing::withheldChannels(items, c.machinePassword).size(), c.lockedPassword ? 0 : 1) << c.what;
  }
}

// Peers are told the language a channel is recognised in: a program started without LANG
// (the C locale) recognises English and says so; a received channel keeps what it was sent.
TEST(ChannelBroadcastConfiguration, ChannelsAreAnnouncedInTheLanguageTheyAreRecognisedIn) {
  struct Case {
    const char* what;
    std::optional<LocaleIdentifier> locale;
    LocaleIdentifier fallback;
    QString announced;
  };
  // The first two rows reach en_US from a C or POSIX locale, once as the default and once as the
  // channel's own. The third shows that a usable own locale wins over a C default. The last keeps
  // the rule narrow: xx_YY must come through unchanged and not be replaced by English.
  const Case cases[] = {
      {"the C locale as the default", std::nullopt, LocaleIdentifier{QStringLiteral("C")}, QStringLiteral("en_US")},
      {"POSIX as the channel's own", LocaleIdentifier{QStringLiteral("POSIX")}, LocaleIdentifier{QStringLiteral("en_US")},
       QStringLiteral("en_US")},
      {"an installed locale", LocaleIdentifier{QStringLiteral("en_US")}, LocaleIdentifier{QStringLiteral("C")},
       QStringLiteral("en_US")},
      {"a language without a model is left as chosen", LocaleIdentifier{QStringLiteral("xx_YY")},
       LocaleIdentifier{QStringLiteral("C")}, QStringLiteral("xx_YY")},
  };
  for (const auto& c : cases) {
    const auto channel = localChannel(QStringLiteral("Stage"), true, {}, c.locale);
    const auto configuration = Configuration::make(true, QStringLiteral("Desk"), 0, QStringLiteral("0.0.0.0"),
                                                   QStringLiteral("ID"), {}, {channel}, c.fallback);
    ASSERT_EQ(configuration.channels.size(), 1) << c.what;
    EXPECT_EQ(configuration.channels[0].locale.identifier, c.announced) << c.what;
  }
}

// Runs the service, the browser and the clients in one process, so a test can follow an entry from
// broadcast to subscriber. googletest builds a new fixture for each test, which gives every one
// its own service type and machine id.
class ChannelBroadcastServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon"); }
  // Clients are disconnected while the service is still running, then the service is stopped, then
  // browsing ends. This also runs after a failed ASSERT, so a test that returns early leaves no
  // open connection behind. Each wait is limited to ten seconds, so a callback that never comes
  // delays the run instead of blocking it for good.
  void TearDown() override {
    for (auto& client : clients) {
      std::promise<void> done;
      client->disconnect([&] { done.set_value(); });
      done.get_future().wait_for(std::chrono::seconds(10));
    }
    std::promise<void> stopped;
    service->stop([&] { stopped.set_value(); });
    stopped.get_future().wait_for(std::chrono::seconds(10));
    discovery->stopBrowsing();
  }

  // Port 0 lets the system choose a free port, so tests cannot collide on a fixed one; the chosen
  // number is read back with boundPort. The host keeps the server on the loopback address.
  Configuration configuration(const QString& name, const QString& password, QList<CommunicationItem> items) {
    return Configuration::make(true, name, 0, QStringLiteral("127.0.0.1"), machineID, password, items,
                               LocaleIdentifier{QStringLiteral("en_US")});
  }

  // Connects to a channel by way of discovery and blocks until the attempt has an outcome. The
  // machine must already be listed, because the services are read once, at the call to connect.
  // The connection name is the machine id followed by "Desk One", so the configuration in use must
  // carry that name. Returns null, after reporting a failure, when connecting fails.
  std::shared_ptr<TranscriptBroadcastClient::EntryStream> subscribe(const CommunicationChannel& channel,
                                                                    const QString& machinePassword) {
    NetworkChannelSource source(NetworkChannelSource::BonjourConnection{machineID + QStringLiteral("Desk One")});
    source.channelID = UuidRawValue::toText(channel.id);
    source.machinePassword = machinePassword;
    auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Tester"), QStringLiteral("T")});
    // Stored before connecting, so that TearDown also disconnects a client whose attempt failed.
    clients.push_back(client);
    std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
    auto future = promise.get_future();
    // The callback refers to the local promise, which stays alive because this function waits for
    // the future before it returns.
    client->connect(discovery->services(), std::nullopt, [&](auto result) { promise.set_value(std::move(result)); });
    auto result = future.get();
    // The text after << is evaluated only when the check fails, so error() is never read from a
    // successful result.
    EXPECT_TRUE(result.has_value()) << result.error().description().toStdString();
    return result ? *result : nullptr;
  }

  // The publisher listens on 127.0.0.1 alone and is announced over IPv4 only: the one machine
  // listed must carry that address, not ::1, which refuses.
  bool discoveredOverIPv4() {
    const auto services = discovery->services();
    // Also false while nothing or more than one machine is listed. Callers repeat the question
    // until the list has settled.
    if (services.size() != 1) return false;
    const auto endpoints = NetworkChannelSource::orderedEndpoints(services.first());
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [](const NetworkEndpoint& endpoint) { return endpoint.host == QStringLiteral("127.0.0.1"); });
  }

  // Adds up the subscribers of all channels. The count is delivered to a callback, and get() keeps
  // this stack frame, and with it the promise, alive until the total has been set.
  std::int64_t consumers() {
    std::promise<std::int64_t> promise;
    service->subscribers([&](const SharingSubscribers& subscribers) {
      std::int64_t total = 0;
      for (auto& [id, count] : subscribers.perChannel) total += count;
      promise.set_value(total);
    });
    return promise.get_future().get();
  }

  // Declared first and therefore destroyed last: the service, the browser and the clients below
  // are all created on this runtime.
  ActorRuntime runtime{3};
  // A random type keeps other runs and earlier tests out of the results. "qv" and ten hex digits
  // make twelve characters, within the fifteen that DNS-SD allows for a service name.
  QString type = QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  QString machineID = QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper();
  std::shared_ptr<ChannelBroadcastService> service = ChannelBroadcastService::create(runtime, type);
  std::shared_ptr<BonjourDiscovery> discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), type);
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
};

TEST_F(ChannelBroadcastServiceTest, SharedChannelReachesASubscriberFoundByDiscovery) {
  auto shared = localChannel(QStringLiteral("Stage"), true);
  auto notShared = localChannel(QStringLiteral("Booth"), false);
  service->update(configuration(QStringLiteral("Desk One"), QStringLiteral("m"), {shared, notShared}));
  discovery->startBrowsing();
  ASSERT_TRUE(test::waitUntil([&] { return discoveredOverIPv4(); }));
  auto stream = subscribe(shared, QStringLiteral("m"));
  ASSERT_TRUE(stream);

  QVTranscript::Entry entry;
  entry.set_text("hello there");
  service->broadcast(entry, notShared.id);  // not shared: dropped
  service->broadcast(entry, shared.id);
  const auto received = stream->waitNext(std::chrono::seconds(20));
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->text(), "hello there");
  // Both broadcasts carry the same text, so the text alone cannot tell them apart. It is the lack
  // of a second entry that shows the unshared channel's was dropped.
  EXPECT_FALSE(stream->waitNext(std::chrono::milliseconds(300)).has_value());
}

TEST_F(ChannelBroadcastServiceTest, ChannelEditsKeepSubscribersAndMachineChangesReplaceTheServer) {
  auto shared = localChannel(QStringLiteral("Stage"), true);
  service->update(configuration(QStringLiteral("Desk One"), QStringLiteral("m"), {shared}));
  discovery->startBrowsing();
  ASSERT_TRUE(test::waitUntil([&] { return discoveredOverIPv4(); }));
  auto stream = subscribe(shared, QStringLiteral("m"));
  ASSERT_TRUE(stream);
  // Remembered to tell an edited server from a replaced one, since the configuration asks for port
  // 0 and does not fix the number itself.
  const auto port = service->boundPort();
  ASSERT_TRUE(port.has_value());

  auto renamed = shared;
  renamed.name = QStringLiteral("Main Stage");
  service->update(configuration(QStringLiteral("Desk One"), QStringLiteral("m"), {renamed}));
  // Asks the server directly for its channels until the new name shows, because update does not
  // report when an edit has taken effect. A failed call becomes an empty response, which has no
  // channels and so simply leads to another try.
  ASSERT_TRUE(test::waitUntil([&] {
    std::promise<sharing::DiscoveryResponse> promise;
    SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), *port,
                                       [&](auto result) { promise.set_value(result ? *result : sharing::DiscoveryResponse{}); });
    const auto response = promise.get_future().get();
    return response.channels_size() == 1 && response.channels(0).channel_name() == "Main Stage";
  }));
  // Same port, one subscriber and an unfinished stream together show that the rename was applied
  // to the running server.
  EXPECT_EQ(service->boundPort(), port);
  EXPECT_EQ(consumers(), 1);
  EXPECT_FALSE(stream->isFinished());

  // Only the machine password differs from the last update. That is enough to replace the server,
  // so the existing stream must end with connectionLost and a port must be bound again afterwards.
  service->update(configuration(QStringLiteral("Desk One"), QStringLiteral("new machine password"), {renamed}));
  ASSERT_TRUE(test::waitUntil([&] { return stream->isFinished(); }));
  ASSERT_TRUE(stream->error().has_value());
  EXPECT_EQ(stream->error()->kind, ClientError::Kind::connectionLost);
  EXPECT_TRUE(test::waitUntil([&] { return service->boundPort().has_value(); }));
}

TEST_F(ChannelBroadcastServiceTest, StartOnAPortInUseStopsAndTheSameConfigurationIsNotRetried) {
  // Hold a port with a server of our own.
  auto holderStrand = runtime.makeStrand();
  // The server is created, started and later stopped on its own strand. The pair keeps it alive
  // alongside the result of start, which holds the port the system chose.
  auto holder = test::onStrand(holderStrand, [&] {
    auto server = TranscriptBroadcastServer::create(holderStrand, {0, "0.0.0.0", "", "H", "Holder", 10, 100});
    return std::make_pair(server, server->start());
  });
  ASSERT_TRUE(holder.second.has_value());
  const auto busyPort = static_cast<std::uint16_t>(*holder.second);

  auto busy = Configuration::make(true, QStringLiteral("Busy"), busyPort, QStringLiteral("0.0.0.0"), machineID, {}, {},
                                  LocaleIdentifier{QStringLiteral("en_US")});
  service->update(busy);
  // A failed start leaves no state to wait for, so the test allows a fixed time and then checks
  // that nothing is bound or announced.
  test::spinEventLoop(std::chrono::milliseconds(400));
  EXPECT_FALSE(service->boundPort().has_value());
  EXPECT_FALSE(service->advertisedConfiguration().has_value());

  // Only the port changes, to 0. The earlier failure must not keep the service from starting with
  // a configuration that differs.
  auto elsewhere = busy;
  elsewhere.broadcastPort = 0;
  service->update(elsewhere);
  EXPECT_TRUE(test::waitUntil([&] { return service->boundPort().has_value(); }));
  // The holder is stopped only now, so the busy port stays taken for the whole test.
  test::onStrand(holderStrand, [&] { holder.first->stop(); });
}

// Bound to one address, the service is announced only on that address's interface;
// listening everywhere, on every interface. Either way discovery finds it.
TEST_F(ChannelBroadcastServiceTest, AnnouncedOnlyOnTheInterfaceSharingIsBoundTo) {
  struct Case {
    QString host;
    int interfaceIndex;
    int family;
  };
  // The loopback index is looked up by name because the system assigns it.
  const Case cases[] = {{QStringLiteral("127.0.0.1"), static_cast<int>(if_nametoindex("lo")), AF_INET},
                        {QStringLiteral("0.0.0.0"), -1, 0}};
  discovery->startBrowsing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.toStdString());
    service->update(Configuration::make(true, QStringLiteral("Desk One"), 0, c.host, machineID, {},
                                        {localChannel(QStringLiteral("Stage"), true)},
                                        LocaleIdentifier{QStringLiteral("en_US")}));
    // The second round starts while the first announcement may still be in place, so it is not
    // enough that something is advertised. Waiting for the expected interface index makes sure the
    // family checked below belongs to this round.
    ASSERT_TRUE(test::waitUntil([&] {
      const auto advertised = service->advertisedConfiguration();
      return advertised && advertised->interfaceIndex == c.interfaceIndex;
    }));
    EXPECT_EQ(service->advertisedConfiguration()->addressFamily, c.family);
    // Exactly one service: in the second round the new announcement has to take the place of the
    // first, not join it.
    EXPECT_TRUE(test::waitUntil([&] { return discovery->services().size() == 1; }));
  }
}

TEST_F(ChannelBroadcastServiceTest, DisabledSharingStopsServerAndAnnouncement) {
  auto shared = localChannel(QStringLiteral("Stage"), true);
  service->update(configuration(QStringLiteral("Desk One"), {}, {shared}));
  ASSERT_TRUE(test::waitUntil([&] { return service->advertisedConfiguration().has_value(); }));
  discovery->startBrowsing();
  // Seen by discovery first; otherwise the empty list at the end could just mean that it had never
  // been found.
  ASSERT_TRUE(test::waitUntil([&] { return discovery->services().size() == 1; }));
  auto disabled = configuration(QStringLiteral("Desk One"), {}, {shared});
  // The channel is still marked as shared, so the switch alone must bring down both the server and
  // the announcement.
  disabled.enabled = false;
  service->update(disabled);
  EXPECT_TRUE(test::waitUntil([&] { return !service->boundPort() && discovery->services().isEmpty(); }));
}

}  // namespace
}  // namespace quorvel
