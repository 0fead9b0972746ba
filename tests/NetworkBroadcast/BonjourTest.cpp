#include "NetworkBroadcast/BonjourAdvertiser.h"
#include "NetworkBroadcast/BonjourDiscovery.h"

#include "Model/NetworkChannelSource.h"
#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::onStrand;

// A service type of its own per test, so tests sharing the one avahi-daemon never see each
// other's announcements.
QString uniqueServiceType() {
  return QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
}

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
      test::waitUntil([&] { return discovery->services().isEmpty(); });
    }
  }

  ActorRuntime runtime{2};
  QString type = uniqueServiceType();
  std::shared_ptr<BonjourDiscovery> discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL-ID"), type);
};

TEST_F(BonjourTest, AdvertisedMachineIsFoundWithItsIdentifierAndAddress) {
  BonjourAdvertiser advertiser({QStringLiteral("Studio A"), QStringLiteral("MACHINE-A"), 25123}, type);
  advertiser.start();
  auto stream = discovery->servicesStream();
  discovery->startBrowsing();

  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Studio A")); }));
  const auto service = discovery->services().front();
  EXPECT_EQ(service.machineID, QStringLiteral("MACHINE-A"));
  EXPECT_EQ(service.id(), QStringLiteral("MACHINE-AStudio A"));
  EXPECT_EQ(service.port, 25123);
  EXPECT_EQ(service.hostName, QStringLiteral("127.0.0.1"));

  // A network channel that stored this machine's identity dials its address.
  NetworkChannelSource source(NetworkChannelSource::BonjourConnection{service.id()});
  EXPECT_EQ(source.resolvedEndpoint(discovery->services()), (NetworkEndpoint{QStringLiteral("127.0.0.1"), 25123}));

  // Subscribers get the settled list.
  std::optional<QList<DiscoveredService>> delivered;
  ASSERT_TRUE(test::waitUntil([&] {
    if (auto next = stream->tryNext()) delivered = next;
    return delivered && lists(*delivered, QStringLiteral("Studio A"));
  }));

  advertiser.stop();
  EXPECT_TRUE(test::waitUntil([&] { return discovery->services().isEmpty(); }));
}

TEST_F(BonjourTest, ThisMachinesOwnAnnouncementIsLeftOut) {
  BonjourAdvertiser own({QStringLiteral("Own Machine"), QStringLiteral("LOCAL-ID"), 25124}, type);
  BonjourAdvertiser other({QStringLiteral("Other Machine"), QStringLiteral("OTHER-ID"), 25125}, type);
  own.start();
  other.start();
  discovery->startBrowsing();
  ASSERT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Other Machine")); }));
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
  ASSERT_TRUE(test::waitUntil([&] {
    while (auto next = stream->tryNext()) last = next;
    return last && last->isEmpty();
  }));
}

TEST_F(BonjourTest, NetworkRestoredRepublishesOnceAndOnlyAfterAnOutage) {
  BonjourAdvertiser advertiser({QStringLiteral("Studio C"), QStringLiteral("MACHINE-C"), 25127}, type);
  advertiser.start();
  ASSERT_TRUE(test::waitUntil([&] { return advertiser.publicationCount() == 1; }));
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);  // first update: nothing
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::requiresConnection);
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);  // not from unsatisfied: nothing
  EXPECT_EQ(advertiser.publicationCount(), 1);
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::unsatisfied);
  advertiser.handleNetworkPathUpdate(NetworkPathStatus::satisfied);
  EXPECT_EQ(advertiser.publicationCount(), 2);

  // Still found after the re-publication.
  discovery->startBrowsing();
  EXPECT_TRUE(test::waitUntil([&] { return lists(discovery->services(), QStringLiteral("Studio C")); }));
}

TEST(BonjourAdvertiserRecord, TxtRecordHoldsOnlyTheMachineIdentifier) {
  EXPECT_EQ(BonjourAdvertiser::txtRecordData(QStringLiteral("abc")), QByteArray("\x0D" "machineID=abc"));
}

// The list rules without Avahi: one entry per identity, newest last, settled notifications.
TEST(BonjourDiscoveryList, SameIdentityReplacesAndMovesToTheEndWithOneSettledNotification) {
  ActorRuntime runtime{2};
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), uniqueServiceType());
  auto stream = discovery->servicesStream();
  const auto a = BonjourDiscovery::makeService(QStringLiteral("A"), QStringLiteral("ID1"), {}, QStringLiteral("10.0.0.1"), 1);
  const auto b = BonjourDiscovery::makeService(QStringLiteral("B"), std::nullopt, {}, {}, 2);
  auto a2 = a;
  a2.port = 3;
  onStrand(discovery->strand(), [&] {
    discovery->serviceAdded(a);
    discovery->serviceAdded(b);
    discovery->serviceAdded(a2);
    discovery->serviceAdded(BonjourDiscovery::makeService(QStringLiteral("Me"), QStringLiteral("LOCAL"), {}, {}, 4));
  });
  const auto list = discovery->services();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id(), QStringLiteral("BB"));  // no TXT identifier: the name stands in
  EXPECT_EQ(list[1].port, 3);
  const auto delivered = stream->waitNext(std::chrono::seconds(20));
  ASSERT_TRUE(delivered.has_value());
  EXPECT_EQ(*delivered, list);
  EXPECT_FALSE(stream->waitNext(std::chrono::milliseconds(800)).has_value());  // the burst gave one list

  onStrand(discovery->strand(), [&] { discovery->serviceRemoved(QStringLiteral("ID1A")); });
  ASSERT_EQ(discovery->services().size(), 1);
}

}  // namespace
}  // namespace quorvel
