/*
 * Runs a broadcast server and a client manager in one process and connects them over loopback. The
 * server offers two channels in a password-protected group; the manager is configured with one
 * member of it and has to report the whole group through its handler. Afterwards retries are
 * checked for a known and an unknown channel. The server is created, started and stopped on its
 * strand, and the manager is stopped before the server.
 */
#include "Channels/DataNetworkClientManager.h"

#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "Transcript/Transcript.h"
#include "support/TestSupport.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace quorvel {
namespace {

// Runs a function on the strand and waits for its result; an exception comes back through the
// future. The task is captured by reference, which works because this frame stays until the result
// is there. Calling it from the strand itself could wait forever.
template <typename F>
auto onStrand(const ActorRuntime::Strand& strand, F fn) -> decltype(fn()) {
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto future = task.get_future();
  boost::asio::post(strand, [&task] { task(); });
  return future.get();
}

// A subscriber of a remote group on loopback, through the manager the data controller uses.
TEST(DataNetworkClientManager, ReportsGroupMembershipAndRetriesInTheControllersTerms) {
  ActorRuntime runtime{3};
  auto strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  const int port = onStrand(strand, [&] {
    server = TranscriptBroadcastServer::create(strand, {0, "127.0.0.1", "m", "M1", "Remote", 10, 100});
    server->setChannels({{"A", "Alpha", "en_US", std::nullopt}, {"B", "Beta", "de_DE", std::string("b-pw")}});
    server->setGroups({{"G", "Group", {"A", "B"}, "", std::string("g-pw")}});
    auto started = server->start();
    return started ? *started : -1;
  });
  ASSERT_GT(port, 0);

  Transcript transcript;
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"));
  DataNetworkClientManager manager(runtime, transcript, discovery, {QStringLiteral("tester-host"), QStringLiteral("TESTER")});
  manager.monitorAvailableServices();

  // The handler and the polling below share the list of updates, so both take this lock.
  std::mutex mutex;
  std::vector<std::pair<QString, QList<RemoteChannelInfo>>> updates;
  manager.setGroupMembershipHandler([&](const QString& groupID, const QList<RemoteChannelInfo>& channels) {
    std::lock_guard lock(mutex);
    updates.emplace_back(groupID, channels);
  });

  CommunicationChannel member(QUuid::createUuid());
  NetworkChannelSource source(
      NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)});
  source.machinePassword = QStringLiteral("m");
  source.channelID = QStringLiteral("A");
  source.groupID = QStringLiteral("G");
  source.groupPassword = QStringLiteral("g-pw");
  // The source is copied into the member, so all its fields have to be set before this line.
  member.source = source;
  manager.configure({member});

  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard lock(mutex);
    return !updates.empty();
  }, std::chrono::seconds(20)));
  {
    std::lock_guard lock(mutex);
    // Although only channel A was configured, the update lists both channels of the group. The
    // flag is true for B alone, the channel created with its own password.
    EXPECT_EQ(updates.front().first, QStringLiteral("G"));
    EXPECT_EQ(updates.front().second,
              (QList<RemoteChannelInfo>{{QStringLiteral("A"), QStringLiteral("Alpha"), false, QStringLiteral("en_US")},
                                        {QStringLiteral("B"), QStringLiteral("Beta"), true, QStringLiteral("de_DE")}}));
  }

  // Turns the callback into a waiting call. The promise lives in this frame until the result
  // arrives, and it can be set only once.
  auto retry = [&](const QUuid& id) {
    std::promise<tl::expected<void, NetworkChannelError>> promise;
    manager.retry(id, [&](tl::expected<void, NetworkChannelError> result) { promise.set_value(result); });
    return promise.get_future().get();
  };
  EXPECT_TRUE(retry(member.id).has_value());
  const auto unknown = retry(QUuid::createUuid());
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(description(unknown.error()), QStringLiteral("Channel not found"));

  manager.stopAllChannels(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  onStrand(strand, [&] {
    server->stop();
    server.reset();
  });
}

}  // namespace
}  // namespace quorvel
