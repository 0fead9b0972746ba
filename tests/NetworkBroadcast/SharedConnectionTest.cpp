#include "NetworkBroadcast/SharingConnections.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <grpcpp/channel.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <future>

#include <unistd.h>

namespace quorvel {
namespace {

using test::await;
using test::onStrand;

// The inodes of this process's sockets.
QSet<QString> ownSockets() {
  QSet<QString> inodes;
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const auto& name : descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
    // Read as written: Qt would make the target a path under the folder.
    char target[64] = {};
    const auto length = ::readlink(descriptors.filePath(name).toLocal8Bit().constData(), target, sizeof target - 1);
    const QString text = QString::fromLatin1(target, length > 0 ? length : 0);
    if (text.startsWith(QStringLiteral("socket:["))) inodes.insert(text.mid(8).chopped(1));
  }
  return inodes;
}

// This process's established TCP connections to a loopback port: the subscriber's side of each
// (the publisher's side has the port as its local one). Other processes' sockets are left out:
// one of theirs may have the same number as its own port.
int establishedTo(int port) {
  const QString remoteSuffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  const auto own = ownSockets();
  int count = 0;
  for (const auto* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile table(QString::fromLatin1(path));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    // Read whole: a /proc file tells no size, so it would seem to end at once.
    for (const auto& line : QString::fromLatin1(table.readAll()).split(QLatin1Char('\n'))) {
      const auto fields = line.simplified().split(QLatin1Char(' '));
      if (fields.size() > 9 && fields[2].endsWith(remoteSuffix) && fields[3] == QStringLiteral("01") &&
          own.contains(fields[9])) {
        ++count;
      }
    }
  }
  return count;
}

// Publishers on loopback and subscriptions to them, all on one actor runtime as in the program.
class SharedConnectionTest : public ::testing::Test {
 protected:
  int startPublisher(int channelCount) {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.port = 0;
    configuration.host = "127.0.0.1";
    configuration.machineID = "M" + std::to_string(servers.size());
    configuration.machineName = "Studio";
    configuration.machinePassword = "machine-pw";
    return onStrand(strand, [&] {
      auto server = TranscriptBroadcastServer::create(strand, configuration);
      std::vector<TranscriptBroadcastServer::BroadcastChannel> channels;
      for (int i = 0; i < channelCount; ++i) channels.push_back({"C" + std::to_string(i), "Seat", "en_US", std::nullopt});
      server->setChannels(channels);
      auto started = server->start();
      servers.push_back(server);
      return started ? *started : -1;
    });
  }

  struct Subscription {
    std::shared_ptr<TranscriptBroadcastClient> client;
    std::shared_ptr<TranscriptBroadcastClient::EntryStream> entries;  // none: refused
    std::optional<ClientError> refusal;
  };

  Subscription subscribe(int port, int channel, const QString& machinePassword = QStringLiteral("machine-pw")) {
    NetworkChannelSource source(
        NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)});
    source.channelID = QStringLiteral("C%1").arg(channel);
    source.machinePassword = machinePassword;
    auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Tester"), QStringLiteral("T1")});
    clients.push_back(client);
    std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
    auto future = promise.get_future();
    client->connect({}, std::nullopt, [&](auto result) { promise.set_value(std::move(result)); });
    auto result = await(future);
    if (!result) return {client, nullptr, ClientError::transport(QStringLiteral("connect never completed"))};
    if (!*result) return {client, nullptr, result->error()};
    return {client, **result, std::nullopt};
  }

  static void disconnect(const std::shared_ptr<TranscriptBroadcastClient>& client) {
    std::promise<void> done;
    auto future = done.get_future();
    client->disconnect([&] { done.set_value(); });
    future.wait_for(std::chrono::seconds(10));
  }

  void broadcast(std::size_t server, int channel, const std::string& text) {
    QVTranscript::Entry entry;
    entry.set_text(text);
    entry.set_source(document::ENTRY_SOURCE_TYPED);
    onStrand(strand, [&] { servers[server]->broadcast(entry, "C" + std::to_string(channel)); });
  }

  ~SharedConnectionTest() override {
    for (auto& client : clients) disconnect(client);
    onStrand(strand, [&] {
      for (auto& server : servers) server->stop();
      servers.clear();
    });
  }

  ActorRuntime runtime{3};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::vector<std::shared_ptr<TranscriptBroadcastServer>> servers;
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
};

constexpr int kChannels = 24;

TEST_F(SharedConnectionTest, ChannelsOfOnePublisherShareOneConnectionAndTwoPublishersHaveTwo) {
  const int first = startPublisher(kChannels);
  const int second = startPublisher(2);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  std::vector<Subscription> subscriptions;
  for (int i = 0; i < kChannels; ++i) subscriptions.push_back(subscribe(first, i));
  for (int i = 0; i < 2; ++i) subscriptions.push_back(subscribe(second, i));
  for (const auto& s : subscriptions) ASSERT_TRUE(s.entries) << s.refusal->description().toStdString();

  EXPECT_EQ(establishedTo(first), 1);
  EXPECT_EQ(establishedTo(second), 1);
  EXPECT_EQ(SharingConnections::of(runtime).count(), 2u);

  // Every stream still gets its own channel's entries over the shared connection.
  for (int i = 0; i < kChannels; ++i) broadcast(0, i, "first " + std::to_string(i));
  for (int i = 0; i < 2; ++i) broadcast(1, i, "second " + std::to_string(i));
  for (int i = 0; i < kChannels + 2; ++i) {
    const auto received = subscriptions[i].entries->waitNext(std::chrono::seconds(20));
    ASSERT_TRUE(received.has_value()) << i;
    EXPECT_EQ(received->text(), i < kChannels ? "first " + std::to_string(i) : "second " + std::to_string(i - kChannels));
  }
}

// A subscription that ends (stopped by its owner, or refused by the publisher) leaves the others
// on the connection receiving; the connection goes with its last subscription.
TEST_F(SharedConnectionTest, OneSubscriptionEndingLeavesTheOthersReceiving) {
  const int port = startPublisher(kChannels);
  ASSERT_GT(port, 0);
  std::vector<Subscription> subscriptions;
  for (int i = 0; i < kChannels; ++i) subscriptions.push_back(subscribe(port, i));
  for (const auto& s : subscriptions) ASSERT_TRUE(s.entries) << s.refusal->description().toStdString();

  disconnect(subscriptions[0].client);
  ASSERT_TRUE(test::waitUntil([&] { return onStrand(strand, [&] { return servers[0]->consumerCount("C0"); }) == 0; }));
  const auto refused = subscribe(port, 1, QStringLiteral("wrong password"));
  ASSERT_FALSE(refused.entries);
  EXPECT_EQ(refused.refusal->kind, ClientError::Kind::authenticationFailed);

  for (int i = 0; i < kChannels; ++i) broadcast(0, i, "after " + std::to_string(i));
  for (int i = 1; i < kChannels; ++i) {
    const auto received = subscriptions[i].entries->waitNext(std::chrono::seconds(20));
    ASSERT_TRUE(received.has_value()) << i;
    EXPECT_EQ(received->text(), "after " + std::to_string(i));
  }
  EXPECT_EQ(establishedTo(port), 1);

  for (auto& s : subscriptions) disconnect(s.client);
  disconnect(refused.client);
  // The readers let go of the connection on their strands once their calls have ended.
  ASSERT_TRUE(test::waitUntil([&] { return SharingConnections::of(runtime).count() == 0; }));
}

// A connection that failed or was given up is not handed out again; its holders keep it.
TEST_F(SharedConnectionTest, AFailedOrRetiredConnectionMakesWayForANewOne) {
  auto& connections = SharingConnections::of(runtime);
  const test::HeldLoopbackPort refusing(false);
  ASSERT_GT(refusing.port, 0);
  const auto port = static_cast<std::uint16_t>(refusing.port);
  const QString host = QStringLiteral("127.0.0.1");

  const auto first = connections.connection(host, port);
  EXPECT_EQ(connections.connection(host, port), first);
  EXPECT_NE(connections.connection(host, static_cast<std::uint16_t>(port + 1)), first);

  connections.retire(first);
  const auto second = connections.connection(host, port);
  EXPECT_NE(second, first);
  EXPECT_EQ(connections.connection(host, port), second);

  // Refused, it falls into reconnect back-off: the next caller gets a connection that dials now.
  auto state = second->GetState(true);
  while (state != GRPC_CHANNEL_TRANSIENT_FAILURE) {
    ASSERT_TRUE(second->WaitForStateChange(state, std::chrono::system_clock::now() + std::chrono::seconds(20)))
        << "the refused connection never failed";
    state = second->GetState(false);
  }
  const auto third = connections.connection(host, port);
  EXPECT_NE(third, second);
  EXPECT_EQ(connections.connection(host, port), third);
}

}  // namespace
}  // namespace quorvel
