#include <optional>

#include "NetworkBroadcast/SharingTestSupport.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "UI/Channels/BonjourServicesSource.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Channels/SharingCallsLookup.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;

// The sheets against a real sharing server on loopback, through the real one-shot calls.
class RealSharingTest : public ::testing::Test {
 protected:
  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = 0;
  ChannelViewsFixture f;
  std::unique_ptr<SharingCallsLookup> lookup = std::make_unique<SharingCallsLookup>(runtime);

  void SetUp() override {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.port = 0;
    configuration.host = "127.0.0.1";
    configuration.machinePassword = "machine-pw";
    configuration.machineID = "M1";
    configuration.machineName = "Studio";
    port = test::onStrand(strand, [&] {
      server = TranscriptBroadcastServer::create(strand, configuration);
      server->setChannels({{"open", "Open Channel", "en_US", std::nullopt},
                           {"locked", "Locked Channel", "de_DE", std::string("channel-pw")}});
      server->setGroups({{"G1", "Team", {"locked", "open"}, "#FF0000", std::string("group-pw")}});
      auto started = server->start();
      return started ? *started : -1;
    });
    ASSERT_GT(port, 0);
  }

  void TearDown() override {
    if (server) test::onStrand(strand, [&] { server->stop(); server.reset(); });
  }
};

TEST_F(RealSharingTest, SubscribingToAGroupChecksItsPasswordsWithTheMachine) {
  NetworkGroupSubscriptionView sheet(std::nullopt, f.data.get(), &f.discovery, lookup.get());
  sheet.show();
  const int manual = sheet.machinePicker()->findText(QStringLiteral("Manual Connection"));
  sheet.machinePicker()->setCurrentIndex(manual);
  emit sheet.machinePicker()->activated(manual);
  QTest::keyClicks(sheet.hostField(), QStringLiteral("127.0.0.1"));
  sheet.portField()->setText(QString::number(port));
  emit sheet.portField()->editingFinished();
  sheet.connectButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return !sheet.model()->isLoading(); }));
  ASSERT_FALSE(sheet.model()->errorMessage().has_value()) << sheet.model()->errorMessage()->toStdString();
  // The only group is chosen by itself.
  EXPECT_EQ(sheet.groupPicker()->currentText(), QStringLiteral("Team (2 channels)"));
  EXPECT_TRUE(sheet.machinePasswordSection()->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());

  QTest::keyClicks(sheet.machinePasswordField()->lineEdit(), QStringLiteral("machine-pw"));
  QTest::keyClicks(sheet.groupPasswordField()->lineEdit(), QStringLiteral("wrong"));
  ASSERT_TRUE(test::waitUntil([&] { return sheet.model()->groupPasswordValid().has_value(); }));
  EXPECT_EQ(sheet.model()->machinePasswordValid(), true);
  EXPECT_EQ(sheet.model()->groupPasswordValid(), false);
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());

  sheet.groupPasswordField()->lineEdit()->clear();
  QTest::keyClicks(sheet.groupPasswordField()->lineEdit(), QStringLiteral("group-pw"));
  ASSERT_TRUE(test::waitUntil([&] { return sheet.model()->groupPasswordValid() == true; }));
  ASSERT_TRUE(sheet.confirmButton()->isEnabled());
  sheet.confirmButton()->click();
  const auto channels = f.data->configuration().communicationChannels();
  ASSERT_EQ(channels.size(), 2);
  EXPECT_EQ(channels[0].name, QStringLiteral("Locked Channel"));
  EXPECT_EQ(channels[1].name, QStringLiteral("Open Channel"));
  EXPECT_EQ(f.data->configuration().communicationGroups().at(0).name, QStringLiteral("Team"));
}

// By address, and by the ".local" name a person types for a machine on the local network.
TEST_F(RealSharingTest, ANetworkSourceListsTheMachinesChannelsAndChecksTheChannelPassword) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  f.setSharing(true);
  for (const QString& host : {QStringLiteral("127.0.0.1"), test::avahiHostName()}) {
    SCOPED_TRACE(host.toStdString());
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{host, static_cast<std::uint16_t>(port)});
    source.machinePassword = QStringLiteral("machine-pw");
    source.channelID = QStringLiteral("locked");
    NetworkChannelSourceOptionsView view(
        Binding<NetworkChannelSource>([&] { return source; }, [&](const NetworkChannelSource& v) { source = v; }),
        f.data.get(), &f.discovery, lookup.get());
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.availableChannels().isEmpty(); }));
    EXPECT_EQ(comboTexts(view.channelPicker()),
              (QStringList{QStringLiteral("Locked Channel"), QStringLiteral("Open Channel")}));
    EXPECT_EQ(source.machineName, QStringLiteral("Studio"));
    EXPECT_EQ(source.channelName, QStringLiteral("Locked Channel"));
    QTest::keyClicks(view.channelPasswordField()->lineEdit(), QStringLiteral("channel-pw"));
    ASSERT_TRUE(test::waitUntil([&] { return view.channelPasswordValid().has_value(); }));
    EXPECT_EQ(view.machinePasswordValid(), true);
    EXPECT_EQ(view.channelPasswordValid(), true);
  }
}

// A ".local" name nobody answers for: the sheet says so instead of waiting on a connection.
TEST_F(RealSharingTest, AnUnknownLocalNameFailsWithTheName) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const QString nobody = QStringLiteral("nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  std::optional<tl::expected<SharingDiscoveryAnswer, QString>> result;
  lookup->getAvailableChannels(nobody, static_cast<std::uint16_t>(port), [&](auto answer) { result = answer; });
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error(), QStringLiteral("Unable to resolve connection: No address found for %1").arg(nobody));
}

TEST_F(RealSharingTest, AnUnreachableMachineFailsWithItsReason) {
  std::optional<tl::expected<SharingDiscoveryAnswer, QString>> result;
  lookup->getAvailableChannels(QStringLiteral("127.0.0.1"), 1, [&](auto answer) { result = answer; });
  EXPECT_FALSE(result.has_value());  // never inside the call
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
  EXPECT_FALSE(result->error().isEmpty());
}

}  // namespace
}  // namespace quorvel


namespace quorvel {
namespace {

// The discovered machines reach the views on the main thread as discovery publishes them.
TEST(BonjourServicesSourceTest, FollowsTheDiscoveryServiceUntilGone) {
  ActorRuntime runtime{2};
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), QStringLiteral("_chviews-test._tcp"));
  const auto a = BonjourDiscovery::makeService(QStringLiteral("Booth"), QStringLiteral("ID1"), {}, QStringLiteral("10.0.0.1"), 25000);
  test::onStrand(discovery->strand(), [&] { discovery->serviceAdded(a); });
  auto source = std::make_unique<BonjourServicesSource>(discovery);
  EXPECT_EQ(source->services(), (QList<DiscoveredService>{a}));  // the current list at once
  int changes = 0;
  QObject::connect(source.get(), &DiscoveredServicesSource::servicesChanged, [&] { ++changes; });
  const auto b = BonjourDiscovery::makeService(QStringLiteral("Desk"), QStringLiteral("ID2"), {}, QStringLiteral("10.0.0.2"), 25000);
  test::onStrand(discovery->strand(), [&] { discovery->serviceAdded(b); });
  ASSERT_TRUE(test::waitUntil([&] { return source->services().size() == 2; }));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(source->services().last().id(), QStringLiteral("ID2Desk"));
  source.reset();
  // A list published after the source is gone reaches nobody.
  test::onStrand(discovery->strand(), [&] { discovery->serviceRemoved(a.id()); });
  test::spinEventLoop(std::chrono::milliseconds(700));
}

}  // namespace
}  // namespace quorvel
