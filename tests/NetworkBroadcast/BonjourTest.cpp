/*
 * Tests how machines announce themselves and are found on the network. The BonjourTest cases run a
 * real advertiser and discovery against avahi-daemon and poll until an announcement has arrived or
 * gone. The list tests feed services in by hand, and the retry tests replace the resolver and the
 * timer with fakes, so neither depends on an announcement. Calls that change the discovery's state
 * directly go through its strand, while results are read from services() or from a subscribed
 * stream.
 */
#include "NetworkBroadcast/BonjourAdvertiser.h"
#include "NetworkBroadcast/BonjourDiscovery.h"

#include "Model/NetworkChannelSource.h"
#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace quorvel {
namespace {

using test::onStrand;

// A service type of its own per test, so tests sharing the one avahi-daemon never see each
// other's announcements.
QString uniqueServiceType() {
  // The Id128 form is 32 hex digits without dashes. Ten of them after "qv" make a name of 12
  // characters, within the 15 that DNS-SD allows for a service name.
  return QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
}

// Compares the announced name only, so a match says nothing about identifier, port or address.
bool lists(const QList<DiscoveredService>& services, const QString& name) {
  return std::any_of(services.begin(), services.end(), [&](const auto& s) { return s.machineName == name; });
}

class BonjourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  }
  void TearDown() override {
    if (discovery) {
      discovery->stopBrowsing();
      // The list may empty some time after stopBrowsing returns, so this waits before the
      // fixture's members are destroyed.
      test::waitUntil([&] { return discovery->services().isEmpty(); });
    }
  }

  // The runtime and the type must stay above the discovery: members are initialised in the order
  // they are declared, and create() uses both. Destruction runs the other way, so the fixture lets
  // go of the discovery first.
  ActorRuntime runtime{2};
  QString type = uniqueServiceType();
  // LOCAL-ID is this machine's own identifier; an announcement that carries it is not listed.
  std::shared_ptr<BonjourDiscovery> discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL-ID"), type);
};

TEST_F(BonjourTest, AdvertisedMachineIsFoundWithItsIdentifierAndAddress) {
  BonjourAdvertiser advertiser({QStringLiteral("Studio A"), QStringLiteral("MACHINE-A"), 25123}, type);
  advertiser.start();
  // Subscribed before browsing starts, so that lists sent during discovery can reach it.
  auto stream = discovery->servicesStream();
  discovery->startBrowsing();

  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Studio A")); }));
  const auto service = discovery->services().front();
  EXPECT_EQ(service.machineID, QStringLiteral("MACHINE-A"));
  // The identity is the machine identifier followed directly by the name, with no separator.
  EXPECT_EQ(service.id(), QStringLiteral("MACHINE-AStudio A"));
  EXPECT_EQ(service.port, 25123);
  EXPECT_EQ(service.hostName, QStringLiteral("127.0.0.1"));

  // A network channel that stored this machine's identity dials its address.
  NetworkChannelSource source(NetworkChannelSource::BonjourConnection{service.id()});
  EXPECT_EQ(source.resolvedEndpoint(discovery->services()), (NetworkEndpoint{QStringLiteral("127.0.0.1"), 25123}));

  // Subscribers get the settled list.
  std::optional<QList<DiscoveredService>> delivered;
  ASSERT_TRUE(test::waitUntil([&] {
    // A list may arrive that does not hold the service yet, so the newest one is kept and polling
    // goes on until it does.
    if (auto next = stream->tryNext()) delivered = next;
    return delivered && lists(*delivered, QStringLiteral("Studio A"));
  }));

  advertiser.stop();
  // The browser hears of the withdrawal later, so the empty list is waited for and not expected at
  // once.
  EXPECT_TRUE(test::waitUntil([&] { return discovery->services().isEmpty(); }));
}

TEST_F(BonjourTest, ThisMachinesOwnAnnouncementIsLeftOut) {
  // Uses the identifier the discovery was created with. That match, and not the name, is what
  // leaves it out.
  BonjourAdvertiser own({QStringLiteral("Own Machine"), QStringLiteral("LOCAL-ID"), 25124}, type);
  BonjourAdvertiser other({QStringLiteral("Other Machine"), QStringLiteral("OTHER-ID"), 25125}, type);
  own.start();
  other.start();
  discovery->startBrowsing();
  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Other Machine")); }));
  // An absence cannot be waited for. Once the other machine has been seen, this gives the own
  // announcement another half second in which it could wrongly turn up.
  test::spinEventLoop(std::chrono::milliseconds(500));
  EXPECT_FALSE(lists(discovery->services(), QStringLiteral("Own Machine")));
  EXPECT_EQ(discovery->services().size(), 1);
}

TEST_F(BonjourTest, StoppingBrowsingEmptiesTheListForSubscribers) {
  BonjourAdvertiser advertiser({QStringLiteral("Studio B"), QStringLiteral("MACHINE-B"), 25126}, type);
  advertiser.start();
  auto stream = discovery->servicesStream();
  discovery->startBrowsing();
  ASSERT_TRUE(test::waitUntil([&] { return !discovery->services().isEmpty(); }));
  discovery->stopBrowsing();
  std::optional<QList<DiscoveredService>> last;
  // Each poll drains whatever has queued up, because the empty list may follow lists that still
  // hold the service; only the last one counts.
  ASSERT_TRUE(test::waitUntil([&] {
    while (auto next = stream->tryNext()) last = next;
    return last && last->isEmpty();
  }));
}

TEST_F(BonjourTest, NetworkRestoredRepublishesOnceAndOnlyAfterAnOutage) {
  BonjourAdvertiser advertiser({QStringLiteral("Studio C"), QStringLiteral("MACHINE-C"), 25127}, type);
  advertiser.start();
  // Waits for the first publication, so the counts below start from a settled 1.
  ASSERT_TRUE(test::waitUntil([&] { return advertiser.publicationCount() == 1; }));
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);  // first update: nothing
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::requiresConnection);
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);  // not from unsatisfied: nothing
  EXPECT_EQ(advertiser.publicationCount(), 1);
  // Only a direct step from unsatisfied to satisfied counts as a restored network, which takes the
  // count from 1 to 2.
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::unsatisfied);
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);
  // Read without waiting, so the count must have risen by the time the update call returns.
  EXPECT_EQ(advertiser.publicationCount(), 2);

  // Still found after the re-publication.
  discovery->startBrowsing();
  EXPECT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Studio C")); }));
}

// Publishes hand-made records on the loopback interface, for announcements the advertiser
// never makes by itself, such as a host whose addresses appear one at a time.
class LoopbackAnnouncer {
 public:
  // The client is created before the poll thread starts, so no lock is needed yet. If that fails,
  // client_ stays null and publish() reports false.
  LoopbackAnnouncer() : poll_(avahi_threaded_poll_new()) {
    int error = 0;
    client_ = avahi_client_new(
        avahi_threaded_poll_get(poll_), AvahiClientFlags(0), [](AvahiClient*, AvahiClientState, void*) {}, nullptr,
        &error);
    avahi_threaded_poll_start(poll_);
  }
  // The order matters. Stopping the thread first means no callback can run during the cleanup; the
  // groups belong to the client and go before it, and the poll that the client runs on goes last.
  ~LoopbackAnnouncer() {
    avahi_threaded_poll_stop(poll_);
    for (auto& group : groups_) avahi_entry_group_free(group->group);
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
  }

  // Commits one more group of records, which `add` fills; true once the daemon has them.
  bool publish(const std::function<int(AvahiEntryGroup*)>& add) {
    if (!client_) return false;
    // Kept on the heap because the callback holds its address as userdata. The object must not
    // move when groups_ grows.
    auto group = std::make_unique<Group>();
    // Avahi's objects are not thread-safe, so the poll thread is kept out while the group is built
    // and committed.
    avahi_threaded_poll_lock(poll_);
    group->group = avahi_entry_group_new(
        client_,
        [](AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata) {
          static_cast<Group*>(userdata)->state = state;
        },
        group.get());
    // The chain stops at the first failure, so a group that could not be created or filled is not
    // committed.
    const bool committed =
        group->group && add(group->group) == AVAHI_OK && avahi_entry_group_commit(group->group) == AVAHI_OK;
    avahi_threaded_poll_unlock(poll_);
    // Taken before the move below empties `group`; the object itself stays where it is. If no
    // group was created, `committed` is false and this pointer is never read.
    auto* watched = group.get();
    // A group whose commit failed is kept as well, so that the destructor frees it.
    if (group->group) groups_.push_back(std::move(group));
    // Waits with the lock released, since the poll thread needs it to deliver the state change.
    return committed && test::waitUntil([&] { return watched->state == AVAHI_ENTRY_GROUP_ESTABLISHED; });
  }

 private:
  struct Group {
    AvahiEntryGroup* group = nullptr;
    // Written by the callback on the poll thread and read by the waiting test thread, hence
    // atomic.
    std::atomic<int> state{AVAHI_ENTRY_GROUP_UNCOMMITED};
  };
  AvahiThreadedPoll* poll_;
  AvahiClient* client_ = nullptr;
  std::vector<std::unique_ptr<Group>> groups_;
};

// A publisher bound to an IPv4 address is announced over IPv4 alone, where its host's IPv6
// address travels too. It is listed with the IPv4 address it listens on, even while the
// IPv6 one is the only address known for its host.
TEST_F(BonjourTest, AServiceAnnouncedOverIPv4IsListedWithItsIPv4AddressOnly) {
  const auto loopback = static_cast<AvahiIfIndex>(if_nametoindex("lo"));
  // A host name of its own, so that address records from other runs cannot mix with these.
  const QByteArray host = "qv-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1() + ".local";
  const QByteArray serviceType = type.toUtf8();
  AvahiAddress ipv6;
  AvahiAddress ipv4;
  ASSERT_TRUE(avahi_address_parse("::1", AVAHI_PROTO_INET6, &ipv6));
  ASSERT_TRUE(avahi_address_parse("127.0.0.1", AVAHI_PROTO_INET, &ipv4));

  LoopbackAnnouncer publisher;
  ASSERT_TRUE(publisher.publish([&](AvahiEntryGroup* group) {
    // The protocol argument says over which protocol the record is announced, not which kind of
    // address it holds. That is how an IPv6 address can travel over IPv4 here.
    const int added = avahi_entry_group_add_address(group, loopback, AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE,
                                                    host.constData(), &ipv6);
    if (added != AVAHI_OK) return added;
    return avahi_entry_group_add_service(group, loopback, AVAHI_PROTO_INET, AvahiPublishFlags(0), "Studio Four",
                                         serviceType.constData(), nullptr, host.constData(), 25140,
                                         "machineID=MACHINE-4", nullptr);
  }));
  // Started between the two publications on purpose: until the next one is committed, ::1 is the
  // only address for this host.
  discovery->startBrowsing();
  ASSERT_TRUE(publisher.publish([&](AvahiEntryGroup* group) {
    return avahi_entry_group_add_address(group, loopback, AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE, host.constData(),
                                         &ipv4);
  }));

  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Studio Four")); }));
  ASSERT_EQ(discovery->services().size(), 1);
  // Exactly one endpoint is expected. Offering ::1 as well would send a caller to an address the
  // service does not listen on.
  EXPECT_EQ(NetworkChannelSource::orderedEndpoints(discovery->services().front()),
            (QList<NetworkEndpoint>{{QStringLiteral("127.0.0.1"), 25140}}));
}

TEST(BonjourAdvertiserRecord, TxtRecordHoldsOnlyTheMachineIdentifier) {
  // A TXT record stores each string behind a length byte: "machineID=" has 10 characters and "abc"
  // 3, which makes 13, or 0x0D.
  EXPECT_EQ(BonjourAdvertiser::txtRecordData(QStringLiteral("abc")), QByteArray("\x0D" "machineID=abc"));
}

// Two machines announcing one name: the second takes the alternative Avahi proposes, and
// both are found.
TEST_F(BonjourTest, ANameCollisionPublishesUnderTheAlternativeName) {
  BonjourAdvertiser first({QStringLiteral("Twin"), QStringLiteral("MACHINE-1"), 25201}, type);
  first.start();
  discovery->startBrowsing();
  // The first machine must be visible before the second starts; otherwise it would be open which
  // of them keeps the plain name.
  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Twin")); }));
  BonjourAdvertiser second({QStringLiteral("Twin"), QStringLiteral("MACHINE-2"), 25202}, type);
  second.start();
  ASSERT_TRUE(test::waitUntil([&] { return discovery->services().size() == 2; }));
  EXPECT_EQ(first.publishedName(), QStringLiteral("Twin"));
  EXPECT_EQ(second.publishedName(), QStringLiteral("Twin #2"));
  EXPECT_TRUE(lists(discovery->services(), QStringLiteral("Twin #2")));
}

// The list rules without Avahi: one entry per identity, newest last, settled notifications.
TEST(BonjourDiscoveryList, SameIdentityReplacesAndMovesToTheEndWithOneSettledNotification) {
  ActorRuntime runtime{2};
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), uniqueServiceType());
  auto stream = discovery->servicesStream();
  const auto a = BonjourDiscovery::makeService(QStringLiteral("A"), QStringLiteral("ID1"), {}, QStringLiteral("10.0.0.1"), 1);
  const auto b = BonjourDiscovery::makeService(QStringLiteral("B"), std::nullopt, {}, {}, 2);
  // Same identifier and name as `a`, hence the same identity; only the port differs, which shows
  // which version the list kept.
  auto a2 = a;
  a2.port = 3;
  // The four additions run as one step on the discovery's strand, a burst that has to settle into
  // a single notification.
  onStrand(discovery->strand(), [&] {
    discovery->serviceAdded(a);
    discovery->serviceAdded(b);
    discovery->serviceAdded(a2);
    discovery->serviceAdded(BonjourDiscovery::makeService(QStringLiteral("Me"), QStringLiteral("LOCAL"), {}, {}, 4));
  });
  const auto list = discovery->services();
  // Of the four additions, "Me" carries the local identifier and is left out, and a2 takes the
  // place of a. Since a2 also moves to the end, the order is b, a2.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id(), QStringLiteral("BB"));  // no TXT identifier: the name stands in
  EXPECT_EQ(list[1].port, 3);
  const auto delivered = stream->waitNext(std::chrono::seconds(20));
  ASSERT_TRUE(delivered.has_value());
  EXPECT_EQ(*delivered, list);
  EXPECT_FALSE(stream->waitNext(std::chrono::milliseconds(800)).has_value());  // the burst gave one list

  // Removal goes by identity, here "ID1" followed by the name "A", and leaves b as the one entry.
  onStrand(discovery->strand(), [&] { discovery->serviceRemoved(QStringLiteral("ID1A")); });
  ASSERT_EQ(discovery->services().size(), 1);
}

// One machine resolved on two interfaces or protocols: one entry with every address, the
// routable one as the host to dial and the link-local one (with its scope) kept for later.
TEST(BonjourDiscoveryList, ResolutionsOfOneServiceMergeWithAllAddresses) {
  QByteArray v4(16, '\0');
  v4[0] = 16;
  v4[1] = 2;
  // The port goes in with its high byte first: 25000 becomes 97 and 168, as 97 * 256 + 168 =
  // 25000.
  v4[2] = static_cast<char>(25000 >> 8);
  v4[3] = static_cast<char>(25000 & 0xFF);
  v4[4] = static_cast<char>(192);
  v4[5] = static_cast<char>(168);
  v4[6] = 1;
  v4[7] = 7;
  QByteArray linkLocal(28, '\0');
  linkLocal[0] = 28;
  linkLocal[1] = 30;
  linkLocal[2] = v4[2];
  linkLocal[3] = v4[3];
  linkLocal[8] = static_cast<char>(0xFE);
  linkLocal[9] = static_cast<char>(0x80);
  linkLocal[23] = 7;
  const std::uint32_t scope = 1;  // the loopback interface
  // The scope number is copied in the machine's own byte order, unlike the port. It comes back as
  // the "%lo" of the expected endpoint.
  std::memcpy(linkLocal.data() + 24, &scope, 4);

  const auto overIPv6 = BonjourDiscovery::makeService(QStringLiteral("Studio"), QStringLiteral("ID"), {linkLocal},
                                                      QStringLiteral("fe80::7%lo"), 25000);
  const auto overIPv4 = BonjourDiscovery::makeService(QStringLiteral("Studio"), QStringLiteral("ID"), {v4},
                                                      QStringLiteral("192.168.1.7"), 25000);
  // Both orders of arrival must give the same result, so the host to dial cannot depend on which
  // resolution came first.
  for (const auto& order : {std::vector{overIPv6, overIPv4}, std::vector{overIPv4, overIPv6}}) {
    const auto merged = BonjourDiscovery::merge(order);
    EXPECT_EQ(merged.id(), QStringLiteral("IDStudio"));
    ASSERT_TRUE(merged.addresses.has_value());
    EXPECT_EQ(merged.addresses->size(), 2);
    EXPECT_EQ(merged.hostName, QStringLiteral("192.168.1.7"));
    EXPECT_EQ(NetworkChannelSource::orderedEndpoints(merged),
              (QList<NetworkEndpoint>{{QStringLiteral("192.168.1.7"), 25000}, {QStringLiteral("fe80::7%lo"), 25000}}));
  }
  // An address seen twice is kept once; otherwise a dialler would try it again for nothing.
  EXPECT_EQ(BonjourDiscovery::merge({overIPv4, overIPv4}).addresses->size(), 1);
}


// The resolver and the retry wait replaced by fakes: what was asked of the resolver, and the
// waits armed (each with the step it runs when the wait is over).
struct ResolveRetryFixture {
  using Sighting = BonjourDiscovery::Sighting;
  // `fire` is run by elapse() and never by a clock, so the tests take no real waiting time.
  struct Wait {
    std::chrono::nanoseconds delay;
    std::function<void()> fire;
  };

  ActorRuntime runtime{2};
  std::vector<std::pair<QString, Sighting>> asked;
  std::deque<bool> starts;  // the resolver's answers in turn; true once they run out
  std::vector<Wait> waits;
  // The two lambdas use the members above through `this`, so the discovery is declared after them:
  // it is created once they exist and released before they go.
  std::shared_ptr<BonjourDiscovery> discovery = BonjourDiscovery::create(
      runtime, QStringLiteral("LOCAL"), uniqueServiceType(),
      {[this](const QString& name, Sighting where) {
         asked.emplace_back(name, where);
         if (starts.empty()) return true;
         const bool started = starts.front();
         starts.pop_front();
         return started;
       },
       [this](std::chrono::nanoseconds delay, std::function<void()> fire) { waits.push_back({delay, std::move(fire)}); }});

  ResolveRetryFixture() { discovery->startBrowsing(); }
  ~ResolveRetryFixture() { discovery->stopBrowsing(); }

  template <typename F>
  void strand(F fn) {
    // The lambda holds `fn` by reference and callers read the results straight after, so this
    // counts on onStrand returning only once `fn` has run.
    onStrand(discovery->strand(), [&] { fn(*discovery); });
  }
  // Ends the oldest armed wait; false when none is armed.
  bool elapse() {
    if (waits.empty()) return false;
    // Taken out of the list before it fires, because the step may arm a new wait and so change the
    // same vector.
    auto wait = std::move(waits.front());
    waits.erase(waits.begin());
    onStrand(discovery->strand(), [&] { wait.fire(); });
    return true;
  }
};

// Two sightings of one service that differ in the second number only. Each is resolved, fails and
// is lost on its own.
const ResolveRetryFixture::Sighting kOverIPv4{2, 0};
const ResolveRetryFixture::Sighting kOverIPv6{2, 1};

// A service that fails to resolve is asked again 5 s later, again and again while it stays
// seen, also when the resolver cannot even start; only the sighting that failed is asked.
TEST(BonjourDiscoveryResolveRetry, AFailedResolutionIsAskedAgainEveryFiveSecondsWhileSeen) {
  ResolveRetryFixture f;
  const QString name = QStringLiteral("Studio");
  f.strand([&](BonjourDiscovery& d) {
    d.sighted(name, kOverIPv4);
    d.sighted(name, kOverIPv6);
    d.resolved(name, kOverIPv6,
               BonjourDiscovery::makeService(name, QStringLiteral("ID"), {}, QStringLiteral("fd00::7"), 25000));
    d.resolveFailed(name, kOverIPv4);
  });
  ASSERT_EQ(f.asked.size(), 2u) << "each sighting is resolved once at first";
  // Only the failed IPv4 sighting arms a wait; the one that resolved over IPv6 needs none.
  ASSERT_EQ(f.waits.size(), 1u);
  EXPECT_EQ(f.waits[0].delay, BonjourDiscovery::kResolveRetryDelay);
  EXPECT_EQ(BonjourDiscovery::kResolveRetryDelay, std::chrono::seconds(5));

  f.starts = {false};  // the next resolution cannot start: waited for again
  ASSERT_TRUE(f.elapse());
  // The fake records the question before it answers, so an attempt that could not start counts as
  // well: 2 becomes 3.
  ASSERT_EQ(f.asked.size(), 3u);
  EXPECT_EQ(f.asked.back(), std::make_pair(name, kOverIPv4));
  ASSERT_EQ(f.waits.size(), 1u);
  EXPECT_EQ(f.waits[0].delay, BonjourDiscovery::kResolveRetryDelay);

  // `starts` has run out, so from here on the resolver reports that it started.
  ASSERT_TRUE(f.elapse());
  ASSERT_EQ(f.asked.size(), 4u);
  EXPECT_EQ(f.asked.back(), std::make_pair(name, kOverIPv4));
  EXPECT_TRUE(f.waits.empty()) << "a started resolution waits for its answer";

  // The attempt that had started now fails in its turn, which arms the next wait and leads to the
  // fifth question.
  f.strand([&](BonjourDiscovery& d) { d.resolveFailed(name, kOverIPv4); });
  ASSERT_TRUE(f.elapse());
  EXPECT_EQ(f.asked.size(), 5u);
  f.strand([&](BonjourDiscovery& d) {
    QByteArray v4(16, '\0');
    v4[0] = 16;
    v4[1] = 2;
    v4[4] = 10;
    v4[7] = 7;
    d.resolved(name, kOverIPv4, BonjourDiscovery::makeService(name, QStringLiteral("ID"), {v4}, QStringLiteral("10.0.0.7"), 25000));
  });
  const auto services = f.discovery->services();
  // Both answers carry the same identity, so they share one entry, and its host is now the one
  // from the IPv4 answer.
  ASSERT_EQ(services.size(), 1);
  EXPECT_EQ(services[0].hostName, QStringLiteral("10.0.0.7"));
  // With the last sighting resolved there is no wait left to end.
  EXPECT_FALSE(f.elapse());
}

// A retry that comes due after the service went, resolved meanwhile, or browsing stopped
// asks nothing and arms nothing.
TEST(BonjourDiscoveryResolveRetry, ARetryIsDroppedOnceItIsNoLongerNeeded) {
  const QString name = QStringLiteral("Studio");
  // Each case is something that happens between the failed resolution and the moment its retry
  // comes due.
  const std::vector<std::pair<const char*, std::function<void(ResolveRetryFixture&)>>> cases = {
      {"gone", [&](ResolveRetryFixture& f) { f.strand([&](BonjourDiscovery& d) { d.lost(name, kOverIPv4); }); }},
      {"gone from that interface only",
       [&](ResolveRetryFixture& f) {
         f.strand([&](BonjourDiscovery& d) {
           // The service is still seen elsewhere under the same name, so the name alone must not
           // keep the retry alive: it belongs to the IPv4 sighting, which is lost.
           d.sighted(name, kOverIPv6);
           d.lost(name, kOverIPv4);
         });
       }},
      {"resolved meanwhile",
       [&](ResolveRetryFixture& f) {
         f.strand([&](BonjourDiscovery& d) {
           d.resolved(name, kOverIPv4,
                      BonjourDiscovery::makeService(name, QStringLiteral("ID"), {}, QStringLiteral("10.0.0.7"), 1));
         });
       }},
      {"browsing stopped and started again",
       [&](ResolveRetryFixture& f) {
         // Starting again does not bring the old sighting back, so a wait left from the earlier
         // browsing must not ask on behalf of the new one.
         f.discovery->stopBrowsing();
         f.discovery->startBrowsing();
         // An empty step on the strand, so that what the two calls queued there is done before the
         // retry fires.
         f.strand([](BonjourDiscovery&) {});
       }},
  };
  for (const auto& [what, change] : cases) {
    ResolveRetryFixture f;
    f.strand([&](BonjourDiscovery& d) {
      d.sighted(name, kOverIPv4);
      d.resolveFailed(name, kOverIPv4);
    });
    ASSERT_EQ(f.waits.size(), 1u) << what;
    change(f);
    // Counted after the change and for the IPv4 sighting alone, because the change may ask the
    // resolver itself, as the new IPv6 sighting does.
    const auto askedBefore = std::count(f.asked.begin(), f.asked.end(), std::make_pair(name, kOverIPv4));
    // The fake offers no way to cancel a wait, so the armed one still fires and the discovery has
    // to notice that it is out of date.
    ASSERT_TRUE(f.elapse()) << what;
    EXPECT_EQ(std::count(f.asked.begin(), f.asked.end(), std::make_pair(name, kOverIPv4)), askedBefore) << what;
    EXPECT_TRUE(f.waits.empty()) << what;
  }
}

}  // namespace
}  // namespace quorvel
