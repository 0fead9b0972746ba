/*
 * Runs the sharing service against real sockets on this machine, from settings to a subscriber's
 * stream. Settings and channels go in through applyConfiguration; the server comes up afterwards,
 * so the tests poll boundPort before they point a client at it. Entries then travel from broadcast
 * to the client's EntryStream. Where a test uses an ActorRuntime it is declared first, so it
 * outlives the service and client built on it.
 */
#include "NetworkBroadcast/NetworkPathMonitor.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkBroadcast/TranscriptSharingService.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Transcript/TranscriptEntry.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <boost/asio/post.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace quorvel {
namespace {

TEST(NetworkPathMonitor, ReportsTheCurrentStatusAtStart) {
  ActorRuntime runtime{1};
  std::promise<NetworkPathStatus> first;
  std::atomic<bool> reported{false};
  // The monitor may report again when the network changes, and setting a promise twice throws, so
  // the exchange lets only the first report through. Both captured variables are declared before
  // the monitor and so outlive it.
  NetworkPathMonitor monitor(runtime, [&](NetworkPathStatus status) {
    if (!reported.exchange(true)) first.set_value(status);
  });
  auto future = first.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(future.get(), NetworkPathMonitor::currentStatus());
}

TEST(TranscriptSharingService, BindsToTheChosenInterfaceOrEverywhere) {
  // Default settings name no interface, which selects the IPv4 wildcard address.
  EXPECT_EQ(TranscriptSharingService::bindHost({}), QStringLiteral("0.0.0.0"));
  // An interface without an address gives nothing to bind to, never every interface.
  NetworkSettings unknown;
  unknown.interface = QStringLiteral("no-such-interface0");
  EXPECT_EQ(TranscriptSharingService::bindHost(unknown), std::nullopt);
}

TEST(TranscriptSharingService, AChosenInterfaceWithoutAnAddressStartsNoServer) {
  ActorRuntime runtime{2};
  // A random service type keeps this run apart from other sharers on the network. Ten hex digits
  // after "qv" make 12 characters, within the 15 that DNS-SD allows for a service name.
  const QString type = QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  TranscriptSharingService sharing(runtime, QStringLiteral("SHARER-ID"), type);
  NetworkSettings settings;
  settings.enabled = true;
  // Port 0 lets the system pick a free port, so a fixed port already in use cannot be why nothing
  // listens.
  settings.port = 0;
  settings.interface = QStringLiteral("no-such-interface0");
  // The problem comes back from the call itself, while the server's absence can only be seen after
  // the delay below.
  const auto problem = sharing.applyConfiguration(settings, {}, std::nullopt);
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->contains(QStringLiteral("\u201Cno-such-interface0\u201D has no address"))) << problem->toStdString();
  // Well past the update delay, nothing listens.
  std::this_thread::sleep_for(ChannelBroadcastService::kUpdateDelay * 5);
  EXPECT_FALSE(sharing.broadcastService()->boundPort().has_value());
  EXPECT_FALSE(sharing.broadcastService()->advertisedConfiguration().has_value());

  // Sharing switched off, or every interface: nothing to complain about.
  settings.enabled = false;
  // The unknown interface is still set here; it is ignored because sharing is off.
  EXPECT_EQ(sharing.applyConfiguration(settings, {}, std::nullopt), std::nullopt);
  settings.enabled = true;
  settings.interface.clear();
  EXPECT_EQ(sharing.applyConfiguration(settings, {}, std::nullopt), std::nullopt);
}

// The data controller's calls, end to end: settings and items in, a main-thread entry out
// to a subscriber on another "machine".
TEST(TranscriptSharingService, SharesTheEntriesOfSharedChannelsFromTheMainThread) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  ActorRuntime runtime{3};
  const QString type = QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  TranscriptSharingService sharing(runtime, QStringLiteral("SHARER-ID"), type);

  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Stage");
  LocalAudioSource local;
  local.shareOnNetwork = true;
  local.channelPassword = QStringLiteral("secret");
  channel.source = local;
  NetworkSettings settings;
  settings.enabled = true;
  settings.broadcastName = QStringLiteral("Sharer");
  settings.port = 0;
  sharing.applyConfiguration(settings, {channel}, std::nullopt);
  // The port is empty until the server is up, and it is dereferenced just below, hence the
  // assertion.
  ASSERT_TRUE(test::waitUntil([&] { return sharing.broadcastService()->boundPort().has_value(); }));

  NetworkChannelSource source(NetworkChannelSource::ManualConnection{
      QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(*sharing.broadcastService()->boundPort())});
  source.channelID = UuidRawValue::toText(channel.id);
  // Has to match the channelPassword set on the local source above.
  source.channelPassword = QStringLiteral("secret");
  auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("peer"), QStringLiteral("P")});
  // Carries the callback's result to this thread, so nothing is broadcast before the subscription
  // stands.
  std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> connected;
  client->connect({}, std::nullopt, [&](auto result) { connected.set_value(std::move(result)); });
  auto stream = connected.get_future().get();
  ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();

  sharing.broadcast(TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                                            QStringLiteral("typed line"), channel.id));
  // This id belongs to no channel in the applied configuration. The entry goes out second, so the
  // first one awaited below is the typed line.
  sharing.broadcast(TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                                            QStringLiteral("other channel"), QUuid::createUuid()));
  const auto received = (*stream)->waitNext(std::chrono::seconds(20));
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->text(), "typed line");

  // The callback refers to this local promise, so the test must wait for it before returning.
  std::promise<void> gone;
  client->disconnect([&] { gone.set_value(); });
  gone.get_future().wait();
}


// The publisher runs on a thread of its own that goes with the service: letting the service go
// ends its subscribers' calls and frees the port before it returns, however busy the shared
// threads are.
TEST(TranscriptSharingService, LettingItGoStopsThePublisherBeforeItReturns) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  ActorRuntime runtime{2};
  const QString type = QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  // Held by pointer so that the test can destroy the service at a chosen moment while the runtime
  // and the client live on.
  auto sharing = std::make_unique<TranscriptSharingService>(runtime, QStringLiteral("SHARER-ID"), type);
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Stage");
  LocalAudioSource local;
  local.shareOnNetwork = true;
  channel.source = local;
  NetworkSettings settings;
  settings.enabled = true;
  settings.broadcastName = QStringLiteral("Sharer");
  settings.port = 0;
  sharing->applyConfiguration(settings, {channel}, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return sharing->broadcastService()->boundPort().has_value(); }));
  // Copied now, since the service can no longer be asked once it is gone.
  const auto port = static_cast<std::uint16_t>(*sharing->broadcastService()->boundPort());

  NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), port});
  source.channelID = UuidRawValue::toText(channel.id);
  auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("peer"), QStringLiteral("P")});
  std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> connected;
  client->connect({}, std::nullopt, [&](auto result) { connected.set_value(std::move(result)); });
  auto stream = connected.get_future().get();
  ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();

  // The shared threads are all busy meanwhile: nothing of the stop may wait for them.
  std::promise<void> release;
  // A shared future can be copied into both tasks, and one set_value then frees them together.
  auto released = release.get_future().share();
  // Two blocking tasks for a runtime made with 2: they stay blocked until release is set, which
  // happens only after the service is gone.
  for (int i = 0; i < 2; ++i) boost::asio::post(runtime.context(), [released] { released.wait(); });
  // Returns only if the stop gets by without the blocked threads; otherwise the test would hang
  // here.
  sharing.reset();
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Connections just closed may linger in TIME_WAIT and would make bind fail. With this option
  // Linux overlooks them but still refuses the port while another socket listens on it.
  const int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // Zeroed, so the address stays INADDR_ANY and the bind also collides with a listener on a single
  // interface.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  const bool portFree = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                        ::listen(listener, 1) == 0;
  ::close(listener);
  // Comes before the wait for the stream's end, because the client uses the same runtime and needs
  // its threads back.
  release.set_value();
  EXPECT_TRUE(portFree);
  // The client has not disconnected yet, so the end of the stream comes from the sharer's side.
  EXPECT_TRUE(test::waitUntil([&] { return (*stream)->isFinished(); }));

  std::promise<void> gone;
  client->disconnect([&] { gone.set_value(); });
  gone.get_future().wait();
}

}  // namespace
}  // namespace quorvel
