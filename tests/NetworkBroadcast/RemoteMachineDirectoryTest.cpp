/*
 * Tests how channel and machine names are fetched from other machines and written into the
 * configuration. Most tests talk to a real sharing server on loopback: a DataController refresh
 * asks a SharingRemoteMachineDirectory, and the answers must end up in the matching channels,
 * while channels of a machine that refuses stay as they were. Another test follows a subscription
 * from a found service to its end, and the last converts an answer without any network.
 */
#include "Data/DataController.h"
#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::onStrand;

// Gives the controller an empty device list, so the tests do not depend on the audio hardware
// present.
class NoDevices : public AudioDeviceWatching {
 public:
  std::vector<AudioDeviceDescriptor> devices() const override { return {}; }
};

// Builds a channel reached by a typed-in address. The machine ID "stale" and the given channel
// name are there to be replaced by a refresh; the password is there to show that a refresh keeps
// it. Each call makes a new UUID, so two channels with the same arguments still differ.
CommunicationChannel manualChannel(const QString& host, int port, const QString& channelID, const QString& channelName) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Mine");
  NetworkChannelSource source(NetworkChannelSource::ManualConnection{host, static_cast<std::uint16_t>(port)});
  source.machineID = QStringLiteral("stale");
  source.channelID = channelID;
  source.channelName = channelName;
  source.machinePassword = QStringLiteral("machine-pw");
  channel.source = source;
  return channel;
}

// A sharing server on loopback answering for machine "M1" ("Studio").
class RemoteMachineDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::startLoopbackSharingServer(strand, server, {{"open", "Open Channel", "en_US", std::nullopt}});
    ASSERT_GT(port, 0);
  }

  // Runs before the members are destroyed, so the server is stopped while its strand and runtime
  // still exist.
  void TearDown() override { test::stopLoopbackSharingServer(strand, server); }

  // Declared first and so destroyed last: the strand, the server and the discovery below all
  // depend on it.
  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = -1;
  std::shared_ptr<BonjourDiscovery> discovery =
      BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), QStringLiteral("_qvdirectorytest._tcp"));
};

TEST_F(RemoteMachineDirectoryTest, ControllerRefreshTakesTheAnsweringMachinesNamesAndLeavesTheSilentOneAlone) {
  QTemporaryDir dir;
  DataControllerServices services;
  // A file in the temporary folder keeps the user's own settings out of the test. The folder is
  // declared before the controller, so it outlives it.
  services.settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat);
  services.deviceWatch = std::make_unique<NoDevices>();
  services.speechSynthesisFlag = [] { return false; };
  services.remoteMachines = std::make_shared<SharingRemoteMachineDirectory>(runtime, discovery);
  DataController controller(std::move(services));

  // Nothing listens on loopback port 1: that machine refuses at once.
  auto silent = manualChannel(QStringLiteral("127.0.0.1"), 1, QStringLiteral("x"), QStringLiteral("X"));
  auto answered = manualChannel(QStringLiteral("127.0.0.1"), port, QStringLiteral("open"), QStringLiteral("Old name"));
  controller.modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({silent, answered}); });

  bool finished = false;
  // No found services are passed in: both machines can be reached only by their typed-in
  // addresses.
  controller.remoteMetadataRefresh().start({}, [&] { finished = true; });
  ASSERT_TRUE(test::waitUntil([&] { return finished; }, 60s));

  const auto& items = controller.configuration().channels();
  ASSERT_EQ(items.size(), 2);
  // Compares the whole channel, so even the machine ID "stale" must still be there.
  EXPECT_EQ(*items[0].channel(), silent);
  const auto& source = std::get<NetworkChannelSource>(items[1].channel()->source);
  // The answer replaces "stale" with M1, and the channel ID "open" selects "Open Channel" in place
  // of "Old name". The password is no part of the answer and must survive.
  EXPECT_EQ(source.machineID, QStringLiteral("M1"));
  EXPECT_EQ(source.machineName, QStringLiteral("Studio"));
  EXPECT_EQ(source.channelName, QStringLiteral("Open Channel"));
  EXPECT_EQ(source.machinePassword, QStringLiteral("machine-pw"));
}

// The directory the program uses, counting the questions put to each machine (main thread).
class CountingDirectory : public RemoteMachineDirectory {
 public:
  explicit CountingDirectory(std::shared_ptr<RemoteMachineDirectory> real) : real_(std::move(real)) {}
  std::unique_ptr<DiscoveredServicesSubscription> subscribe() override { return real_->subscribe(); }
  void availableChannels(const DiscoveredService& service, ChannelsCompletion done) override {
    ++asked[service.id().toStdString()];
    real_->availableChannels(service, std::move(done));
  }
  void availableChannels(const QString& host, std::uint16_t port, ChannelsCompletion done) override {
    ++asked[QStringLiteral("%1:%2").arg(host).arg(port).toStdString()];
    real_->availableChannels(host, port, std::move(done));
  }
  std::map<std::string, int> asked;

 private:
  std::shared_ptr<RemoteMachineDirectory> real_;
};

// A subscribed group is many channels of one machine: each refresh asks that machine once,
// found or typed in, answering or not, and every one of its channels takes the answer.
TEST_F(RemoteMachineDirectoryTest, ControllerRefreshAsksEachMachineOnceForAllItsChannels) {
  // The server is used on its own strand. The new list must be in place before the refresh, as
  // "desk" and "hall" are looked up in it.
  onStrand(strand, [&] {
    server->setChannels({{"open", "Open Channel", "en_US", std::nullopt},
                         {"desk", "Front Desk", "en_US", std::nullopt},
                         {"hall", "Main Hall", "en_US", std::nullopt}});
  });
  QTemporaryDir dir;
  DataControllerServices services;
  services.settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat);
  services.deviceWatch = std::make_unique<NoDevices>();
  services.speechSynthesisFlag = [] { return false; };
  // Kept in a variable of its own because services is moved into the controller, and the counts
  // are read afterwards.
  auto directory = std::make_shared<CountingDirectory>(std::make_shared<SharingRemoteMachineDirectory>(runtime, discovery));
  services.remoteMachines = directory;
  DataController controller(std::move(services));

  // Leads to the same loopback server as the typed-in address, but under the service ID
  // "M1Studio".
  const auto studio = BonjourDiscovery::makeService(QStringLiteral("Studio"), QStringLiteral("M1"), {},
                                                    QStringLiteral("127.0.0.1"), port);
  QList<CommunicationItem> items;
  for (const auto& [id, old] : {std::pair{"open", "Open"}, std::pair{"desk", "Desk"}, std::pair{"hall", "Hall"}}) {
    CommunicationChannel member(QUuid::createUuid());
    NetworkChannelSource source(NetworkChannelSource::BonjourConnection{studio.id()});
    source.channelID = QString::fromLatin1(id);
    source.channelName = QString::fromLatin1(old);
    source.groupID = QStringLiteral("G1");
    member.source = source;
    items.append(member);
  }
  // Two channels typed in by address, of the same machine, and two of one that refuses.
  items.append(manualChannel(QStringLiteral("127.0.0.1"), port, QStringLiteral("open"), QStringLiteral("Open")));
  items.append(manualChannel(QStringLiteral("127.0.0.1"), port, QStringLiteral("desk"), QStringLiteral("Desk")));
  items.append(manualChannel(QStringLiteral("127.0.0.1"), 1, QStringLiteral("x"), QStringLiteral("X")));
  items.append(manualChannel(QStringLiteral("127.0.0.1"), 1, QStringLiteral("y"), QStringLiteral("Y")));
  controller.modifyConfiguration([&](SessionConfiguration& c) { c.setChannels(items); });

  // Seven channels make three questions: three channels share the found service, two the typed-in
  // address and two the refusing port. The found service and the typed-in address count separately
  // although one server answers both.
  const std::map<std::string, int> once{
      {"M1Studio", 1}, {"127.0.0.1:" + std::to_string(port), 1}, {"127.0.0.1:1", 1}};
  // The second round shows that an earlier answer does not stand in for a new question, and that
  // typed-in channels are still asked for by address once they carry the machine ID M1.
  for (int refresh = 1; refresh <= 2; ++refresh) {
    directory->asked.clear();
    bool finished = false;
    controller.remoteMetadataRefresh().start({studio}, [&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 60s));
    EXPECT_EQ(directory->asked, once) << "refresh " << refresh;
  }

  const auto& refreshed = controller.configuration().channels();
  ASSERT_EQ(refreshed.size(), items.size());
  // In the order of items: the three subscribed channels, then the two typed in. The last two
  // belong to the refusing port and are compared whole below.
  const QStringList names{QStringLiteral("Open Channel"), QStringLiteral("Front Desk"), QStringLiteral("Main Hall"),
                          QStringLiteral("Open Channel"), QStringLiteral("Front Desk")};
  for (qsizetype i = 0; i < names.size(); ++i) {
    const auto& source = std::get<NetworkChannelSource>(refreshed[i].channel()->source);
    EXPECT_EQ(source.machineID, QStringLiteral("M1")) << i;
    EXPECT_EQ(source.machineName, QStringLiteral("Studio")) << i;
    EXPECT_EQ(source.channelName, names[i]) << i;
  }
  EXPECT_EQ(refreshed[5], items[5]);
  EXPECT_EQ(refreshed[6], items[6]);
}

TEST_F(RemoteMachineDirectoryTest, SubscriptionHandsOverSettledListsAndEndsWhenDropped) {
  SharingRemoteMachineDirectory directory(runtime, discovery);
  auto subscription = directory.subscribe();

  std::promise<std::optional<QList<DiscoveredService>>> first;
  // Asked before there is a service to report, so the completion has to wait for the one added
  // below.
  subscription->next([&](std::optional<QList<DiscoveredService>> list) { first.set_value(std::move(list)); });
  const auto studio = BonjourDiscovery::makeService(QStringLiteral("Studio"), QStringLiteral("M1"), {},
                                                    QStringLiteral("127.0.0.1"), port);
  // Puts the service in directly, on the discovery's strand, instead of waiting for a network
  // announcement.
  onStrand(discovery->strand(), [&] { discovery->serviceAdded(studio); });
  auto firstFuture = first.get_future();
  const auto list = test::await(firstFuture);
  // Two layers: the outer optional tells whether a result came at all, the inner one whether it is
  // a list or the end of the subscription.
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(list->has_value());
  ASSERT_EQ((*list)->size(), 1);
  EXPECT_EQ((*list)->first().id(), QStringLiteral("M1Studio"));

  std::promise<std::optional<QList<DiscoveredService>>> last;
  subscription->next([&](std::optional<QList<DiscoveredService>> list) { last.set_value(std::move(list)); });
  // Dropped while a request is still open: that request must be completed with an empty optional,
  // or its caller would wait for good.
  subscription.reset();
  auto lastFuture = last.get_future();
  const auto ended = test::await(lastFuture);
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(ended->has_value());
}

// Markup in a name is text, kept as sent; a line break becomes a space, as on every label.
TEST(RemoteMachineDirectoryConversion, AnswerKeepsMachineAndChannelNamesAsTextOnOneLine) {
  sharing::DiscoveryResponse response;
  response.set_machine_id("M1");
  // Neither the tag nor "&amp;" may be interpreted or escaped again; the expected name is the same
  // text.
  response.set_machine_name("Studio <b>&amp;</b>");
  auto* channel = response.add_channels();
  channel->set_channel_id("C1");
  channel->set_channel_name("Stage\n<i>");
  channel->set_requires_password(true);
  channel->set_language_code("de_DE");
  const auto machine = SharingRemoteMachineDirectory::machineChannels(response);
  EXPECT_EQ(machine.machineID, QStringLiteral("M1"));
  EXPECT_EQ(machine.machineName, QStringLiteral("Studio <b>&amp;</b>"));
  ASSERT_EQ(machine.channels.size(), 1);
  // The line break in "Stage\n<i>" becomes one space, and the password flag and language code are
  // carried over unchanged.
  EXPECT_EQ(machine.channels.first(),
            (RemoteChannelInfo{QStringLiteral("C1"), QStringLiteral("Stage <i>"), true, QStringLiteral("de_DE")}));
}

}  // namespace
}  // namespace quorvel
