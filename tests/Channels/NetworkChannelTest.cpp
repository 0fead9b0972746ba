#include "Channels/ActiveNetworkChannel.h"
#include "Channels/NetworkClientManager.h"

#include "CommonHelpers/UuidRawValue.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntry.h"
#include "SpeechClient/HelperTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QUuid>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

namespace quorvel {
namespace {

template <typename F>
auto onChannelStrand(const ActorRuntime::Strand& strand, F fn) -> decltype(fn()) {
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto future = task.get_future();
  boost::asio::post(strand, [&task] { task(); });
  return future.get();
}

QVTranscript::Entry remoteEntry(const std::string& text, bool partial, const std::string& remoteChannel) {
  QVTranscript::Entry entry;
  entry.set_text(text);
  entry.set_partial(partial);
  entry.set_source(document::ENTRY_SOURCE_TYPED);
  entry.mutable_channel_id()->set_string(remoteChannel);
  return entry;
}

TEST(ActiveNetworkChannelDelay, GrowsWithTheNumberOfFailures) {
  const std::pair<std::int64_t, int> cases[] = {{1, 2000},  {29, 2000}, {30, 4000},  {59, 4000},
                                                {60, 8000}, {89, 8000}, {90, 16000}, {500, 16000}};
  for (const auto& [attempt, milliseconds] : cases) {
    EXPECT_EQ(ActiveNetworkChannel::reconnectionDelay(attempt).count(), milliseconds) << attempt;
  }
}

// A sharing server on loopback with channels "A" and "B" (B with a password) in group "G".
class NetworkChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { startServer(0); }
  void TearDown() override {
    manager.reset();
    for (auto& channel : channels) {
      std::promise<void> done;
      channel->stop([&] { done.set_value(); });
      done.get_future().wait_for(std::chrono::seconds(10));
    }
    stopServer();
  }

  void startServer(std::uint16_t fixedPort) {
    port = onChannelStrand(strand, [&] {
      server = TranscriptBroadcastServer::create(strand, {fixedPort, "127.0.0.1", "m", "M1", "Remote", 10, 100});
      server->setChannels({{"A", "Alpha", "en_US", std::nullopt}, {"B", "Beta", "en_US", std::string("b-pw")}});
      server->setGroups({{"G", "Group", {"A", "B"}, "", std::string("g-pw")}});
      auto started = server->start();
      return started ? *started : -1;
    });
    ASSERT_GT(port, 0);
  }
  void stopServer() {
    onChannelStrand(strand, [&] {
      if (server) server->stop();
      server.reset();
    });
  }

  CommunicationChannel networkChannel(const QString& remoteChannel, const QString& channelPassword = {},
                                      const QString& groupID = {}, const QString& groupPassword = {}) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Remote ") + remoteChannel;
    NetworkChannelSource source(
        NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)});
    source.machineName = QStringLiteral("Remote");
    source.machinePassword = QStringLiteral("m");
    source.channelID = remoteChannel;
    source.channelPassword = channelPassword;
    source.groupID = groupID;
    source.groupPassword = groupPassword;
    channel.source = source;
    return channel;
  }

  std::shared_ptr<ActiveNetworkChannel> startChannel(const CommunicationChannel& channel) {
    auto active = ActiveNetworkChannel::create(runtime, channel, &transcript, {}, identity);
    channels.push_back(active);
    active->start({});
    return active;
  }

  std::int64_t consumers(const std::string& channelID) {
    return onChannelStrand(strand, [&] { return server ? server->consumerCount(channelID) : 0; });
  }
  void broadcast(const QVTranscript::Entry& entry, const std::string& channelID) {
    onChannelStrand(strand, [&] { server->broadcast(entry, channelID); });
  }
  QStringList texts(const QUuid& channelID) {
    QStringList result;
    for (const auto& entry : transcript.entries()) {
      if (entry->channelID() == channelID) result.append(entry->text());
    }
    return result;
  }

  ActorRuntime runtime{3};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = 0;
  Transcript transcript;
  ActiveNetworkChannel::Identity identity{QStringLiteral("tester-host"), QStringLiteral("TESTER")};
  std::vector<std::shared_ptr<ActiveNetworkChannel>> channels;
  std::unique_ptr<NetworkClientManager> manager;
};

TEST_F(NetworkChannelTest, ReceivedEntriesGoToTheLocalChannel) {
  const auto channel = networkChannel(QStringLiteral("A"));
  auto active = startChannel(channel);
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isConnected(); }));
  ASSERT_TRUE(test::waitUntil([&] { return consumers("A") == 1; }));

  broadcast(remoteEntry("hel", true, "A"), "A");
  ASSERT_TRUE(test::waitUntil([&] { return texts(channel.id) == QStringList{QStringLiteral("hel")}; }));
  broadcast(remoteEntry("hello", false, "A"), "A");  // completes the open entry
  broadcast(remoteEntry("again", false, "A"), "A");
  ASSERT_TRUE(test::waitUntil(
      [&] { return texts(channel.id) == QStringList({QStringLiteral("hello"), QStringLiteral("again")}); }));
  EXPECT_FALSE(transcript.entries().front()->inProgress());
  EXPECT_EQ(transcript.entries().front()->source(), TranscriptEntrySource::typed);
}

TEST_F(NetworkChannelTest, WrongPasswordIsRetriedWithGrowingAttempts) {
  auto active = startChannel(networkChannel(QStringLiteral("B"), QStringLiteral("wrong")));
  ASSERT_TRUE(test::waitUntil([&] {
    return active->lastKnownState() ==
           NetworkChannelState{NetworkChannelState::Reconnecting{1, QStringLiteral("Authentication failed - check passwords")}};
  }));
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return active->lastKnownState() ==
               NetworkChannelState{NetworkChannelState::Reconnecting{2, QStringLiteral("Authentication failed - check passwords")}};
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(consumers("B"), 0);
}

// The log says when the next attempt comes, in seconds with their fraction.
class NetworkChannelLogTest : public NetworkChannelTest {
 protected:
  // A second stop runs on each channel's strand after the first one's cancelled timer has
  // written its line, so nothing writes while the capture is taken off.
  void TearDown() override {
    NetworkChannelTest::TearDown();
    for (auto& channel : channels) {
      std::promise<void> done;
      channel->stop([&] { done.set_value(); });
      done.get_future().wait_for(std::chrono::seconds(10));
    }
  }

  // Made before the channel starts, so its first line is seen.
  test::LogCapture log{"Active Network Channel"};
};

TEST_F(NetworkChannelLogTest, TheReconnectLineSaysItsDelayInSeconds) {
  startChannel(networkChannel(QStringLiteral("B"), QStringLiteral("wrong")));
  const std::string line = "info|Scheduling reconnection attempt #1 in 2.000000s for Remote B";
  EXPECT_TRUE(test::waitUntil([&] { return log.contains(line); })) << testing::PrintToString(log.entries());
}

TEST_F(NetworkChannelTest, LostChannelIsReconnectedWhenItIsSharedAgain) {
  auto active = startChannel(networkChannel(QStringLiteral("A")));
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isConnected(); }));
  // The publisher stops sharing the channel: its subscribers are told, and keep trying.
  onChannelStrand(strand, [&] { server->setChannels({{"B", "Beta", "en_US", std::string("b-pw")}}); });
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isReconnecting(); }));
  onChannelStrand(strand, [&] {
    server->setChannels({{"A", "Alpha", "en_US", std::nullopt}, {"B", "Beta", "en_US", std::string("b-pw")}});
  });
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isConnected(); }, std::chrono::seconds(40)));
  EXPECT_EQ(active->reconnectionAttempts(), 0);
}

// A machine that takes the connection and never answers: the reason stays in the channel's
// state, in words, while the next attempt runs (it would otherwise read "connecting" for most
// of each retry).
TEST_F(NetworkChannelTest, ARetryKeepsTheLastFailureInWords) {
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(silent, 4), 0);  // never accepted from
  port = ntohs(address.sin_port);
  auto active = startChannel(networkChannel(QStringLiteral("A")));
  const NetworkChannelState failed{
      NetworkChannelState::Reconnecting{1, QStringLiteral("No answer from 127.0.0.1:%1 (timed out)").arg(port)}};
  EXPECT_TRUE(test::waitUntil([&] { return active->lastKnownState() == failed; }, std::chrono::seconds(40)));
  std::promise<std::optional<QString>> retried;
  active->retryConnection([&](std::optional<QString> error) { retried.set_value(error); });
  EXPECT_EQ(active->networkState(), failed);  // the retry is under way
  auto outcome = retried.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(40)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), std::get<NetworkChannelState::Reconnecting>(failed.value).reason);
  ::close(silent);
}

// A subscription restarted the moment it has connected, again and again, and then in bursts
// that supersede each other: each restart leaves its old call behind cleanly and the channel
// ends up subscribed once.
TEST_F(NetworkChannelTest, RestartsRightAfterConnectingLeaveOneSubscription) {
  auto active = startChannel(networkChannel(QStringLiteral("A")));
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isConnected(); }));
  const auto retry = [&] {
    auto outcome = std::make_shared<std::promise<std::optional<QString>>>();
    active->retryConnection([outcome](std::optional<QString> error) { outcome->set_value(std::move(error)); });
    return outcome->get_future();
  };
  for (int round = 0; round < 100; ++round) {
    auto outcome = retry();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready) << round;
    ASSERT_EQ(outcome.get(), std::nullopt) << round;
  }
  for (int burst = 0; burst < 20; ++burst) {
    std::vector<std::future<std::optional<QString>>> outcomes;
    for (int i = 0; i < 5; ++i) outcomes.push_back(retry());
    ASSERT_EQ(outcomes.back().wait_for(std::chrono::seconds(30)), std::future_status::ready) << burst;
    EXPECT_EQ(outcomes.back().get(), std::nullopt) << burst;
  }
  EXPECT_TRUE(test::waitUntil([&] { return consumers("A") == 1; }));
  EXPECT_TRUE(active->lastKnownState().isConnected());
}

TEST_F(NetworkChannelTest, StoppedChannelNeverConnectsAgain) {
  auto active = startChannel(networkChannel(QStringLiteral("B"), QStringLiteral("wrong")));
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isReconnecting(); }));
  std::promise<void> stopped;
  active->stop([&] { stopped.set_value(); });
  stopped.get_future().wait();
  test::spinEventLoop(std::chrono::milliseconds(2500));  // past the pending reconnection
  EXPECT_EQ(active->networkState(), NetworkChannelState{NetworkChannelState::Disconnected{}});
}

TEST_F(NetworkChannelTest, GroupSubscriptionIsAdmittedByTheGroupPasswordAndReportsMembership) {
  const auto channel = networkChannel(QStringLiteral("B"), {}, QStringLiteral("G"), QStringLiteral("g-pw"));
  std::mutex mutex;
  QList<TranscriptBroadcastClient::GroupMembershipUpdate> updates;
  auto active = ActiveNetworkChannel::create(
      runtime, channel, &transcript,
      [&](const auto& update) {
        std::lock_guard lock(mutex);
        updates.append(update);
      },
      identity);
  channels.push_back(active);
  active->start({});
  ASSERT_TRUE(test::waitUntil([&] { return active->lastKnownState().isConnected(); }));
  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return updates.size() == 1 && updates[0].channels.size() == 2;
  }));
  broadcast(remoteEntry("from beta", false, "B"), "B");
  ASSERT_TRUE(test::waitUntil([&] { return texts(channel.id) == QStringList{QStringLiteral("from beta")}; }));
}

TEST_F(NetworkChannelTest, ManagerKeepsRestartsAndRemovesChannelsAsConfigured) {
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"));
  manager = std::make_unique<NetworkClientManager>(runtime, transcript, discovery, identity);
  manager->monitorAvailableServices();
  auto local = CommunicationChannel(QUuid::createUuid());
  auto remote = networkChannel(QStringLiteral("B"), QStringLiteral("b-pw"));
  auto connected = [&] {
    const auto states = manager->channelStates();
    return states.size() == 1 && states.begin()->second.isConnected();
  };

  manager->configure({local, remote});
  ASSERT_TRUE(test::waitUntil(connected));
  ASSERT_TRUE(test::waitUntil([&] { return consumers("B") == 1; }));

  // Same subscription, other name and host spelling: kept as it is.
  auto renamed = remote;
  renamed.name = QStringLiteral("Renamed");
  std::get<NetworkChannelSource>(renamed.source).channelName = QStringLiteral("Other");
  const auto passes = manager->completedPasses();
  manager->configure({renamed});
  ASSERT_TRUE(test::waitUntil([&] { return manager->completedPasses() > passes; }));
  test::spinEventLoop(std::chrono::milliseconds(300));
  EXPECT_TRUE(connected());
  EXPECT_EQ(consumers("B"), 1);

  // A wrong password restarts the channel, which then cannot get in.
  auto wrong = remote;
  std::get<NetworkChannelSource>(wrong.source).channelPassword = QStringLiteral("nope");
  manager->configure({wrong});
  ASSERT_TRUE(test::waitUntil([&] {
    const auto states = manager->channelStates();
    return states.size() == 1 && states.begin()->second.isReconnecting();
  }));
  EXPECT_TRUE(test::waitUntil([&] { return consumers("B") == 0; }));

  manager->configure({local});
  EXPECT_TRUE(test::waitUntil([&] { return manager->channelStates().empty(); }));

  std::promise<tl::expected<void, NetworkChannelError>> retried;
  manager->retryConnection(remote.id, [&](auto result) { retried.set_value(result); });
  const auto result = retried.get_future().get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(description(result.error()), QStringLiteral("Channel not found"));
}

// The configuration learns the publisher's machine ID and name from its answer after the
// subscriptions have started (a group's new members, all at once): a connected channel keeps
// its one subscription, and one that could not be found is found by them at once.
TEST_F(NetworkChannelTest, LearningThePublishersIdentityKeepsOneSubscriptionAndFindsAMissingOne) {
  test::LogCapture publisherLog("Channel Broadcaster");
  const auto subscriptionsSeen = [&](const std::string& channelName) {
    return publisherLog.entriesContaining("@ channel: " + channelName).size();
  };
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"));
  manager = std::make_unique<NetworkClientManager>(runtime, transcript, discovery, identity);
  const auto stateOf = [&](const QUuid& id) {
    const auto states = manager->channelStates();
    const auto it = states.find(id);
    return it == states.end() ? NetworkChannelState{} : it->second;
  };
  const auto learned = [](CommunicationChannel channel, const QString& machineID, const QString& machineName) {
    auto& source = std::get<NetworkChannelSource>(channel.source);
    source.machineID = machineID;
    source.machineName = machineName;
    return channel;
  };

  // By address, not knowing the machine yet.
  const auto byAddress = learned(networkChannel(QStringLiteral("A")), {}, {});
  // By discovery, stored under a name and ID the machine no longer announces: it is not found.
  CommunicationChannel byDiscovery = networkChannel(QStringLiteral("B"), QStringLiteral("b-pw"));
  std::get<NetworkChannelSource>(byDiscovery.source).connection =
      NetworkChannelSource::BonjourConnection{QStringLiteral("OLDStudio")};
  byDiscovery = learned(byDiscovery, {}, QStringLiteral("Studio"));
  onChannelStrand(discovery->strand(), [&] {
    discovery->serviceAdded({QStringLiteral("M1"), QStringLiteral("Remote"), std::nullopt, QStringLiteral("127.0.0.1"),
                             port});
  });

  manager->configure({byAddress, byDiscovery});
  ASSERT_TRUE(test::waitUntil([&] { return stateOf(byAddress.id).isConnected(); }));
  ASSERT_TRUE(test::waitUntil([&] { return stateOf(byDiscovery.id).isReconnecting(); }));
  ASSERT_EQ(subscriptionsSeen("Alpha"), 1u);

  // What a refresh of the machines' channels writes: their machine ID and name.
  const auto passes = manager->completedPasses();
  manager->configure({learned(byAddress, QStringLiteral("M1"), QStringLiteral("Remote")),
                      learned(byDiscovery, QStringLiteral("M1"), QStringLiteral("Remote"))});
  ASSERT_TRUE(test::waitUntil([&] { return manager->completedPasses() > passes; }));
  EXPECT_TRUE(stateOf(byAddress.id).isConnected());  // the same channel, not a new one
  ASSERT_TRUE(test::waitUntil([&] { return stateOf(byDiscovery.id).isConnected(); }));
  EXPECT_EQ(consumers("A"), 1);
  EXPECT_EQ(consumers("B"), 1);
  EXPECT_EQ(subscriptionsSeen("Alpha"), 1u) << testing::PrintToString(publisherLog.entries());
}

// A publisher refuses a channel; writes of the configuration while it waits to retry (one
// each time a group member is added or its publisher learned) do not ask the publisher again
// before its back-off is over.
TEST_F(NetworkChannelLogTest, WritesOfTheConfigurationLeaveARetrysWaitAlone) {
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"));
  manager = std::make_unique<NetworkClientManager>(runtime, transcript, discovery, identity);
  const auto refused = networkChannel(QStringLiteral("B"), QStringLiteral("wrong"));
  manager->configure({refused});
  ASSERT_TRUE(test::waitUntil([&] {
    const auto states = manager->channelStates();
    return states.size() == 1 && states.begin()->second.isReconnecting();
  }));
  // Attempts other than the first and those its back-off timer makes.
  const auto unasked = [&] {
    return log.entriesContaining("Starting network channel").size() -
           log.entriesContaining("Attempting to reconnect channel").size();
  };
  ASSERT_EQ(unasked(), 1u);
  const auto passes = manager->completedPasses();
  for (int write = 0; write < 20; ++write) manager->configure({refused});
  ASSERT_TRUE(test::waitUntil([&] { return manager->completedPasses() >= passes + 20; }));
  // Every pass's start has reached the channel once it has said so for each.
  ASSERT_TRUE(test::waitUntil([&] { return log.entriesContaining("Skipping start").size() == 20; }))
      << testing::PrintToString(log.entries());
  EXPECT_EQ(unasked(), 1u) << testing::PrintToString(log.entries());
}

// The publisher moves to another port and the person types the new port: the channel
// follows at once. A manual retry answers with what the new connection attempt did.
TEST_F(NetworkChannelTest, AMovedEndpointRestartsTheChannelAndRetryReportsItsOutcome) {
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"));
  manager = std::make_unique<NetworkClientManager>(runtime, transcript, discovery, identity);
  auto remote = networkChannel(QStringLiteral("A"));
  auto state = [&] {
    const auto states = manager->channelStates();
    return states.empty() ? NetworkChannelState{} : states.begin()->second;
  };
  auto retry = [&] {
    std::promise<tl::expected<void, NetworkChannelError>> promise;
    manager->retryConnection(remote.id, [&](auto result) { promise.set_value(result); });
    return promise.get_future().get();
  };
  manager->configure({remote});
  ASSERT_TRUE(test::waitUntil([&] { return state().isConnected(); }));

  stopServer();
  ASSERT_TRUE(test::waitUntil([&] { return !state().isConnected(); }));
  // Nobody at the old address: the retry says why instead of claiming success.
  const auto failed = retry();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, NetworkChannelError::Kind::connectionFailed);
  EXPECT_FALSE(description(failed.error()).isEmpty());

  startServer(0);  // another free port
  auto moved = remote;
  std::get<NetworkChannelSource>(moved.source).connection =
      NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)};
  manager->configure({moved});
  ASSERT_TRUE(test::waitUntil([&] { return state().isConnected(); }, std::chrono::seconds(15)));
  EXPECT_TRUE(test::waitUntil([&] { return consumers("A") == 1; }));
  EXPECT_TRUE(retry().has_value());  // connected: nothing to do
}

}  // namespace
}  // namespace quorvel
