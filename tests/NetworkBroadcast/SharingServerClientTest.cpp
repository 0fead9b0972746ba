/*
 * Runs a real sharing server and real clients against each other over loopback gRPC and checks
 * admission, entry delivery, keep-alives, silence limits, address lookup and the one-shot calls.
 * The server belongs to a strand, so the tests reach it through `onStrand`, while clients and
 * calls report from runtime threads through completions that small helpers turn into futures. A
 * typical test connects a client, waits until the server counts it as a consumer, then broadcasts
 * and reads the client's entry stream. Time-dependent tests give the client a clock moved by hand
 * and restart the server with another keep-alive interval. One test runs the publisher as a child
 * process of this same executable and talks to it through stdin and stdout.
 */
#include "NetworkBroadcast/SharingCalls.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include "SharingTestSupport.h"
#include "support/ManualStrandClock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <google/protobuf/util/time_util.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

namespace quorvel {
namespace {

using test::await;
using test::HeldLoopbackPort;
using test::onStrand;

// The date is left unset on purpose: the ordering test relies on entries being dated on arrival.
// The source is set so that the test can see it survive the trip.
QVTranscript::Entry sharedEntry(const std::string& text, bool partial) {
  QVTranscript::Entry e;
  e.set_text(text);
  e.set_partial(partial);
  e.set_source(document::ENTRY_SOURCE_TYPED);
  return e;
}

// Turns a completion-style call into a blocking one. `T` has to be named by the caller, since it
// cannot be deduced from a generic lambda. The wait has no time limit, and the completion must run
// exactly once: never would block here for good, and a second `set_value` would throw.
template <typename T>
tl::expected<T, ClientError> wait(std::function<void(SharingCalls::Completion<T>)> call) {
  std::promise<tl::expected<T, ClientError>> promise;
  auto future = promise.get_future();
  call([&](tl::expected<T, ClientError> result) { promise.set_value(std::move(result)); });
  return future.get();
}

// A running sharing server on loopback with two channels (one with a password) and a group.
class SharingServerClientTest : public ::testing::Test {
 protected:
  // Each test starts with this server. One that needs another keep-alive interval stops it and
  // calls `startServer` again, which also changes `port`.
  void SetUp() override { startServer("machine-pw"); }

  // Runs before the fixture's destructor, so the server is gone by the time the clients are
  // disconnected there. The check covers a test that has already released the server.
  void TearDown() override {
    if (server) onStrand(strand, [&] { server->stop(); server.reset(); });
  }

  // Builds, fills and starts the server in one strand job, so nothing else on the strand sees it
  // half set up. The caller must already have stopped and released an earlier server, because
  // `server` and `port` are overwritten.
  void startServer(const std::string& machinePassword,
                   std::chrono::nanoseconds keepAlive = std::chrono::seconds(30)) {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.keepAliveInterval = keepAlive;
    // Port 0 lets the system pick a free port; `start` returns the one it got, and that goes into
    // `port` for the clients.
    configuration.port = 0;
    configuration.host = "127.0.0.1";
    configuration.machinePassword = machinePassword;
    configuration.machineID = "M1";
    configuration.machineName = "Studio";
    port = onStrand(strand, [&] {
      server = TranscriptBroadcastServer::create(strand, configuration);
      // The admission cases depend on this layout: "open" has no password and is in no group,
      // while "locked" has its own password and is also listed by G1, whose password differs. The
      // lists are set before `start`, so the first call already finds them.
      server->setChannels({{"open", "Open Channel", "en_US", std::nullopt},
                           {"locked", "Locked Channel", "de_DE", std::string("channel-pw")}});
      server->setGroups({{"G1", "Team", {"locked"}, "#FF0000", std::string("group-pw")}});
      auto started = server->start();
      // A failed start becomes -1, which the check below rejects together with 0.
      return started ? *started : -1;
    });
    ASSERT_GT(port, 0);
  }

  // Points a client at whatever `port` holds at this moment, so it must be called after the server
  // it should reach has started. The client is also kept in `clients`, which lets the destructor
  // disconnect it even when a test returns early from a failed assertion.
  std::shared_ptr<TranscriptBroadcastClient> makeClient(const QString& channelID, const QString& machinePassword,
                                                        const QString& channelPassword = {},
                                                        const QString& groupID = {},
                                                        const QString& groupPassword = {},
                                                        std::chrono::nanoseconds silenceLimit = std::chrono::seconds(60),
                                                        std::shared_ptr<StrandClock> clock = StrandClock::system()) {
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"),
                                                                       static_cast<std::uint16_t>(port)});
    source.channelID = channelID;
    source.machinePassword = machinePassword;
    source.channelPassword = channelPassword;
    source.groupID = groupID;
    source.groupPassword = groupPassword;
    auto client = TranscriptBroadcastClient::create(
        runtime, {source, QStringLiteral("Tester"), QStringLiteral("T1"), silenceLimit, std::move(clock)});
    clients.push_back(client);
    return client;
  }

  // Two things can go wrong and both come back as an error: `connect` reports a refusal itself, or
  // its completion does not come before `await` gives up, which is turned into a transport error.
  // Tests can therefore check a single result.
  tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError> connect(
      const std::shared_ptr<TranscriptBroadcastClient>& client) {
    std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
    auto future = promise.get_future();
    client->connect({}, std::nullopt, [&](auto result) { promise.set_value(std::move(result)); });
    auto result = await(future);
    if (!result) return tl::make_unexpected(ClientError::transport(QStringLiteral("connect never completed")));
    return *result;
  }

  // The count is read on the strand, where the server's other calls run, so it cannot race with a
  // subscriber joining or leaving.
  std::int64_t consumers(const std::string& channelID) {
    return onStrand(strand, [&] { return server->consumerCount(channelID); });
  }

  // Disconnects every client made by the test and waits for each to confirm, up to 10 seconds,
  // while the runtime still exists to run the completions. Some tests have disconnected their
  // clients already, so a second `disconnect` must still call back, or this waits out the full
  // time.
  ~SharingServerClientTest() override {
    for (auto& client : clients) {
      std::promise<void> done;
      auto future = done.get_future();
      client->disconnect([&] { done.set_value(); });
      future.wait_for(std::chrono::seconds(10));
    }
  }

  // Declared first so that it is destroyed last: the strand, the server and the clients below all
  // run on its threads.
  ActorRuntime runtime{3};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
  int port = 0;
};

// Follows two entries from the server's strand to the client's stream and checks text, order,
// source and date, after checking that the greeting's metadata is there as soon as `connect` has
// succeeded.
TEST_F(SharingServerClientTest, SubscriberGetsMetadataThenEntriesInOrder) {
  auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
  auto stream = connect(client);
  ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
  const auto metadata = client->channelMetadata();
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->channelName, QStringLiteral("Open Channel"));
  EXPECT_EQ(metadata->languageCode, QStringLiteral("en_US"));
  ASSERT_EQ(client->lastResolvedConnection(), (NetworkEndpoint{QStringLiteral("127.0.0.1"), port}));

  // The entries must not go out before the server counts this subscriber, or there might be nobody
  // to hear them.
  ASSERT_TRUE(test::waitUntil([&] { return consumers("open") == 1; }));
  // Sent undated: each is dated when it arrives, to the millisecond.
  const auto milliseconds = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Taken before the broadcast as the lower bound for the entries' dates; the upper bound is read
  // again after each entry arrives. Both are cut to whole milliseconds like the date itself: a
  // broadcast at 1000.9 gives a bound of 1000, which a date of 1000 still meets.
  const auto sent = milliseconds();
  onStrand(strand, [&] {
    server->broadcast(sharedEntry("one", false), "open");
    server->broadcast(sharedEntry("two", false), "open");
    server->broadcast(sharedEntry("elsewhere", false), "locked");
  });
  for (const char* expected : {"one", "two"}) {
    const auto received = (*stream)->waitNext(std::chrono::seconds(20));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->text(), expected);
    EXPECT_EQ(received->source(), document::ENTRY_SOURCE_TYPED);
    const auto dated = google::protobuf::util::TimeUtil::TimestampToMilliseconds(received->date());
    EXPECT_GE(dated, sent) << expected;
    EXPECT_LE(dated, milliseconds()) << expected;
  }
}

// The publisher's keep-alive names only the channel: the name and language the greeting gave stay.
TEST_F(SharingServerClientTest, KeepAlivesLeaveTheChannelsNameAndLanguage) {
  // The server from `SetUp` keeps its long interval, so it is stopped and released on its strand
  // before a new one with 50 ms takes its place.
  onStrand(strand, [&] { server->stop(); server.reset(); });
  startServer("machine-pw", std::chrono::milliseconds(50));
  // Used here as a counter, not to move time: the test never advances it, so the 60-second silence
  // limit cannot fall due.
  auto clock = std::make_shared<test::ManualStrandClock>();
  auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"), {}, {}, {},
                           std::chrono::seconds(60), clock);
  ASSERT_TRUE(connect(client).has_value());
  // The client reads its clock when it hears from the publisher, so a rising count is the sign
  // that keep-alives came in. If the count is 3 after the greeting, the wait below ends at 5.
  const int greeted = clock->reads();
  ASSERT_TRUE(test::waitUntil([&] { return clock->reads() >= greeted + 2; })) << "no keep-alive heard";
  const auto metadata = client->channelMetadata();
  ASSERT_TRUE(metadata.has_value());
  // The whole struct is compared, so a keep-alive that blanked the name or the language would show
  // up here.
  EXPECT_EQ(*metadata, (TranscriptBroadcastClient::ChannelMetadata{QStringLiteral("open"), QStringLiteral("Open Channel"),
                                                                    QStringLiteral("en_US"), true}));
}

// One row of the admission table. `name` becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct AdmissionCase {
  const char* name;
  const char* channel;
  const char* machinePassword;
  const char* channelPassword;
  const char* groupID;
  const char* groupPassword;
  std::optional<ClientError::Kind> refusal;  // none: admitted
};

// Inherits the fixture and adds only the parameter, so every row gets a server of its own and
// cannot be affected by the subscriptions of another.
class AdmissionTest : public SharingServerClientTest, public ::testing::WithParamInterface<AdmissionCase> {};

// Connects with the row's passwords and compares the outcome with `refusal`: none means a stream
// must come back, otherwise the error must be of exactly that kind.
TEST_P(AdmissionTest, PasswordsAndChannelsDecideAdmission) {
  const auto& c = GetParam();
  auto client = makeClient(QString::fromUtf8(c.channel), QString::fromUtf8(c.machinePassword),
                           QString::fromUtf8(c.channelPassword), QString::fromUtf8(c.groupID),
                           QString::fromUtf8(c.groupPassword));
  auto result = connect(client);
  if (!c.refusal) {
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, *c.refusal) << result.error().description().toStdString();
    // A refused subscriber must not be left in the count. For the unknown channel "nope" this also
    // needs the server to answer 0 for a channel it does not have.
    EXPECT_EQ(consumers(c.channel), 0);
  }
}

// The rows spell out the rules. The machine password must match exactly, including case. A channel
// without a password ignores whatever is sent. For a group that lists the channel, the group
// password alone decides: with G1 and "bad", even the right "channel-pw" is refused. A group that
// does not list the channel is ignored: G1 lists only "locked", so "open" with G1 and "bad" is
// admitted on the channel's own terms.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdmissionTest,
    ::testing::Values(
        AdmissionCase{"openChannelAnyPassword", "open", "machine-pw", "whatever", "", "", std::nullopt},
        AdmissionCase{"wrongMachinePassword", "open", "wrong", "", "", "", ClientError::Kind::authenticationFailed},
        AdmissionCase{"machinePasswordCaseMatters", "open", "Machine-pw", "", "", "",
                      ClientError::Kind::authenticationFailed},
        AdmissionCase{"unknownChannel", "nope", "machine-pw", "", "", "", ClientError::Kind::channelNotFound},
        AdmissionCase{"lockedWithoutPassword", "locked", "machine-pw", "", "", "",
                      ClientError::Kind::authenticationFailed},
        AdmissionCase{"lockedWithPassword", "locked", "machine-pw", "channel-pw", "", "", std::nullopt},
        AdmissionCase{"groupPasswordReplacesChannelPassword", "locked", "machine-pw", "bad", "G1", "group-pw",
                      std::nullopt},
        AdmissionCase{"wrongGroupPassword", "locked", "machine-pw", "channel-pw", "G1", "bad",
                      ClientError::Kind::authenticationFailed},
        AdmissionCase{"groupNotListingChannelFallsBackToChannelPassword", "open", "machine-pw", "", "G1", "bad",
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that a subscriber who came in through a group is told the group's channel list on
// admission and again when the list really changes.
TEST_F(SharingServerClientTest, GroupSubscriberReceivesMembershipUpdates) {
  auto client = makeClient(QStringLiteral("locked"), QStringLiteral("machine-pw"), {}, QStringLiteral("G1"),
                           QStringLiteral("group-pw"));
  std::mutex mutex;
  std::vector<TranscriptBroadcastClient::GroupMembershipUpdate> updates;
  // Set before connecting, because the first update is sent on admission and would otherwise be
  // missed. The callback runs on another thread than the test, hence the mutex around `updates`.
  client->setOnGroupMembershipUpdate([&](const auto& update) {
    std::lock_guard lock(mutex);
    updates.push_back(update);
  });
  ASSERT_TRUE(connect(client).has_value());
  auto count = [&] {
    std::lock_guard lock(mutex);
    return updates.size();
  };
  ASSERT_TRUE(test::waitUntil([&] { return count() == 1; }));  // sent on admission
  // Reordering alone pushes nothing; adding a channel pushes the new list.
  onStrand(strand, [&] {
    // Naming "locked" twice leaves the same membership, so no update is due.
    server->setGroups({{"G1", "Team", {"locked", "locked"}, "#FF0000", std::string("group-pw")}});
    // "open" is new, so this one is pushed. "gone" is not a channel of the server and is left out,
    // which is why two channels are expected and not three.
    server->setGroups({{"G1", "Team", {"open", "locked", "gone"}, "#FF0000", std::string("group-pw")}});
  });
  // Had the first `setGroups` pushed something as well, its list would sit in `updates[1]` and the
  // checks below would fail on it.
  ASSERT_TRUE(test::waitUntil([&] { return count() == 2; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(updates[1].groupID, QStringLiteral("G1"));
  ASSERT_EQ(updates[1].channels.size(), 2);
  EXPECT_EQ(updates[1].channels[0].id, QStringLiteral("open"));
  EXPECT_FALSE(updates[1].channels[0].requiresPassword);
  EXPECT_EQ(updates[1].channels[1].id, QStringLiteral("locked"));
  EXPECT_TRUE(updates[1].channels[1].requiresPassword);
}

// A server that stops must not look like a normal end of the stream: the subscriber has to see an
// error of kind `connectionLost`.
TEST_F(SharingServerClientTest, StoppingTheServerEndsSubscriptionsWithConnectionLost) {
  auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
  auto stream = connect(client);
  ASSERT_TRUE(stream.has_value());
  // The server is stopped but not released, so `TearDown` calls `stop` on it a second time; `stop`
  // has to bear that.
  onStrand(strand, [&] { server->stop(); });
  ASSERT_TRUE(test::waitUntil([&] { return (*stream)->isFinished(); }));
  ASSERT_TRUE((*stream)->error().has_value());
  EXPECT_EQ((*stream)->error()->kind, ClientError::Kind::connectionLost);
}

// `disconnect` gets no completion here; the proof is on the server's side, where the channel's
// count must fall back to 0.
TEST_F(SharingServerClientTest, CancelledSubscriptionLeavesItsChannel) {
  auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
  ASSERT_TRUE(connect(client).has_value());
  ASSERT_TRUE(test::waitUntil([&] { return consumers("open") == 1; }));
  client->disconnect();
  EXPECT_TRUE(test::waitUntil([&] { return consumers("open") == 0; }));
}

// New calls are taken by one thread while no subscription is open and by the server's strand
// while some are: calls must be answered in both states and across the hand-overs.
TEST_F(SharingServerClientTest, CallsAreAnsweredWhileSubscriptionsAreOpenAndAfterTheyEnd) {
  // Needs no subscription and no password, so it can be asked in either state of the server.
  auto discover = [&] {
    return wait<sharing::DiscoveryResponse>([&](auto done) {
      SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), port, done);
    });
  };
  // Broadcasts one entry and takes the next one from the stream. It compares the very next entry,
  // so an unread one left from before would make it fail.
  auto entryReaches = [&](const std::shared_ptr<TranscriptBroadcastClient::EntryStream>& stream, const char* text) {
    onStrand(strand, [&] { server->broadcast(sharedEntry(text, false), "open"); });
    const auto received = stream->waitNext(std::chrono::seconds(20));
    return received.has_value() && received->text() == text;
  };
  // The second round starts where the first ended, with no subscription open, so the hand-over is
  // crossed in both directions twice.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto first = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
    auto firstStream = connect(first);
    ASSERT_TRUE(firstStream.has_value()) << firstStream.error().description().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return consumers("open") == 1; }));

    // Asked while one subscription is open; the second subscription below is likewise a new call
    // arriving in that state.
    auto answer = discover();
    ASSERT_TRUE(answer.has_value()) << answer.error().description().toStdString();
    EXPECT_EQ(answer->machine_id(), "M1");
    auto second = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
    auto secondStream = connect(second);
    ASSERT_TRUE(secondStream.has_value()) << secondStream.error().description().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return consumers("open") == 2; }));
    EXPECT_TRUE(entryReaches(*firstStream, "to both"));
    // The broadcast made for the first stream must have reached this one too, so it is read
    // without sending another.
    const auto other = (*secondStream)->waitNext(std::chrono::seconds(20));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->text(), "to both");

    first->disconnect();
    second->disconnect();
    // The next question must meet a server with no subscriber left, so the test waits for the
    // count to reach 0 and not merely for `disconnect` to return.
    ASSERT_TRUE(test::waitUntil([&] { return consumers("open") == 0; }));
    answer = discover();
    ASSERT_TRUE(answer.has_value()) << answer.error().description().toStdString();
  }
}

// The publisher of the test below, in a process of its own: alone there, its server is the only
// one that reads its sockets. Says PORT <port>, speaks on "open" once someone subscribed, one
// numbered 1 KiB entry every 5 ms, until a line comes on stdin, then says SENT <count> STOPPED.
// The 5 ms are its speaking pace (writes keep going out), not a wait for anything.
TEST(SharingPublisherChild, SpeaksUntilToldToStop) {
  // In an ordinary run of the suite this test has no parent to talk to and would wait for a
  // subscriber in vain, so it skips itself unless the parent set the variable.
  if (qEnvironmentVariableIsEmpty("QUORVEL_SHARING_PUBLISHER_CHILD")) {
    GTEST_SKIP() << "runs only as the child of EntriesWithoutPauseKeepFlowingAndCallsAreStillAnswered";
  }
  // A hang detector only: past it the parent is stuck, and the child says SENT <count> GAVE UP.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  ActorRuntime runtime{1};
  auto strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  TranscriptBroadcastServer::Configuration configuration;
  configuration.host = "127.0.0.1";
  configuration.machinePassword = "machine-pw";
  const int port = onStrand(strand, [&] {
    server = TranscriptBroadcastServer::create(strand, configuration);
    server->setChannels({{"open", "Open Channel", "en_US", std::nullopt}});
    const auto started = server->start();
    return started ? *started : -1;
  });
  ASSERT_GT(port, 0);
  std::printf("PORT %d\n", port);
  // Standard output is a pipe here and is buffered; without the flush the parent would wait for
  // the port while the line sat in this process.
  std::fflush(stdout);
  std::atomic<bool> stop{false};
  // `getline` blocks, so it has a thread of its own and the loop below keeps its pace. It also
  // returns at end of input, so a closed pipe stops the publisher as well as a line does.
  std::thread listener([&] {
    std::string line;
    std::getline(std::cin, line);
    stop = true;
  });
  // Numbering has to start with a listener present, because the parent expects its first
  // subscriber to receive entry 0.
  ASSERT_TRUE(test::waitUntil([&] { return onStrand(strand, [&] { return server->consumerCount("open"); }) > 0; },
                              std::chrono::seconds(60)));
  const std::string padding(1024, 'x');
  // Serves both as the next entry's number and as the count: after entries 0 to 4 it is 5, and
  // SENT 5 is what gets reported.
  int sent = 0;
  for (; !stop && std::chrono::steady_clock::now() < giveUp; ++sent) {
    // The number comes first and a space follows, so the parent's `std::stoi` reads it and stops
    // before the padding.
    onStrand(strand, [&] { server->broadcast(sharedEntry(std::to_string(sent) + " " + padding, false), "open"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Must be read before the join. The listener ends only after setting `stop`, so reading it
  // afterwards would report STOPPED even when the time limit ended the loop.
  const bool told = stop;
  listener.join();
  std::printf("SENT %d %s\n", sent, told ? "STOPPED" : "GAVE UP");
  std::fflush(stdout);
  onStrand(strand, [&] { server->stop(); server.reset(); });
}

// While entries go out without pause the publisher reads its sockets only now and then: its
// subscribers' window updates must still be read (more than a window's worth of entries goes
// out here), and a call or a subscriber arriving meanwhile must still be answered.
TEST(SharingPublisherAlone, EntriesWithoutPauseKeepFlowingAndCallsAreStillAnswered) {
  // Plays the parent: starts the publisher, subscribes, and makes a call and a second subscription
  // while entries flow. Only then does it tell the child to stop, and it compares what arrived
  // with the count the child reports.
  QProcess publisher;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QUORVEL_SHARING_PUBLISHER_CHILD"), QStringLiteral("1"));
  publisher.setProcessEnvironment(environment);
  // Standard error goes straight to the test log, so failures in the child are visible and the
  // text parsed below is standard output alone.
  publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Starts this same executable, limited by the filter to the one child test.
  publisher.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SharingPublisherChild.SpeaksUntilToldToStop")});
  QByteArray output;
  // Waits for a line containing `word` and returns it from that word up to the line end, or
  // nothing after 60 seconds. It insists on the newline because output arrives in pieces: from
  // "PORT 41" with the rest still under way a wrong port would be read. `output` is never cut, so
  // it also serves as the failure message.
  auto awaitLine = [&](const char* word) -> QByteArray {
    const auto at = [&] { return output.indexOf(word); };
    const bool came = test::waitUntil(
        [&] {
          // Waiting on the process itself is what moves its output along, as this test runs no
          // event loop. The 100 ms only limit one pass.
          publisher.waitForReadyRead(100);
          output += publisher.readAllStandardOutput();
          return at() >= 0 && output.indexOf('\n', at()) > at();
        },
        std::chrono::seconds(60));
    return came ? output.mid(at(), output.indexOf('\n', at()) - at()) : QByteArray();
  };
  int port = 0;
  ASSERT_EQ(std::sscanf(awaitLine("PORT").constData(), "PORT %d", &port), 1) << output.toStdString();

  ActorRuntime runtime{2};
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
  // Gives null both for a refusal and for a `connect` that never completed; the callers only need
  // to know whether they have a stream.
  auto subscribe = [&]() -> std::shared_ptr<TranscriptBroadcastClient::EntryStream> {
    NetworkChannelSource source(
        NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)});
    source.channelID = QStringLiteral("open");
    source.machinePassword = QStringLiteral("machine-pw");
    auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Tester"), QStringLiteral("T1")});
    clients.push_back(client);
    std::promise<std::shared_ptr<TranscriptBroadcastClient::EntryStream>> promise;
    auto future = promise.get_future();
    client->connect({}, std::nullopt, [&](auto result) { promise.set_value(result ? *result : nullptr); });
    const auto stream = await(future);
    return stream ? *stream : nullptr;
  };
  // `wait` has no time limit of its own, so the call runs in a separate thread and counts as
  // unanswered after 30 seconds. The future from `std::async` joins in its destructor, so even
  // then this returns only once the call has ended.
  auto discover = [&] {
    auto answer = std::async(std::launch::async, [&] {
      return wait<sharing::DiscoveryResponse>(
          [&](auto done) { SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), port, done); });
    });
    return answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready && answer.get().has_value();
  };
  const auto first = subscribe();
  ASSERT_TRUE(first);
  std::vector<int> received;
  // `count` is a total, not a number of further entries: `received` is kept between calls, so
  // asking for 100 and later for 250 reads 150 more. Twenty seconds without an entry count as a
  // stall.
  auto readUntil = [&](int count) {
    while (static_cast<int>(received.size()) < count) {
      const auto entry = first->waitNext(std::chrono::seconds(20));
      if (!entry) return false;
      received.push_back(std::stoi(entry->text()));
    }
    return true;
  };

  // 100 entries of a little over 1 KiB make more than 100 KiB, past HTTP/2's default window of 64
  // KiB, so the later ones arrive only if window updates were read. This result and the next ones
  // are stored and checked after the stop is sent, since an assertion here would leave the test
  // with the child still speaking.
  const bool pastTheWindow = readUntil(100);
  const bool answered = discover();
  const auto second = subscribe();
  // The second subscriber joins in mid-stream, so hearing anything at all is enough; its entries
  // are not counted in `received`.
  const bool secondHears = second && second->waitNext(std::chrono::seconds(20)).has_value();
  publisher.write("STOP\n");
  int sent = 0;
  const QByteArray sentLine = awaitLine("SENT");
  const bool counted = std::sscanf(sentLine.constData(), "SENT %d", &sent) == 1;
  ASSERT_TRUE(pastTheWindow) << "stalled after " << received.size() << " entries";
  EXPECT_TRUE(answered);
  EXPECT_TRUE(secondHears);
  ASSERT_TRUE(counted) << output.toStdString();
  // GAVE UP means the child fell silent on its own time limit, and then the answers above would
  // prove nothing about a publisher that is speaking.
  EXPECT_TRUE(sentLine.endsWith("STOPPED")) << "the calls were answered only once the publisher stopped speaking";
  // Reads what is still queued on the first stream, up to the exact number the child says it sent.
  ASSERT_TRUE(readUntil(sent)) << "stalled after " << received.size() << " of " << sent << " entries";
  // Each position must hold its own number, which rules out loss, repeats and reordering together:
  // if entry 7 were lost, position 7 would hold 8.
  for (int i = 0; i < sent; ++i) ASSERT_EQ(received[i], i);
  for (auto& client : clients) client->disconnect();
  publisher.closeWriteChannel();
  // The child's exit code is its own gtest result, so 0 below also means that the checks inside it
  // held.
  ASSERT_TRUE(publisher.waitForFinished(60000));
  EXPECT_EQ(publisher.exitCode(), 0) << output.toStdString();
}

// A machine that is up but refuses the port says so at once; one that takes the connection
// and never answers is given up after the confirmation time-out.
TEST_F(SharingServerClientTest, RefusedPortIsReportedAtOnceAndASilentOneTimesOut) {
  struct Case {
    const char* what;
    bool listening;  // a port held but not listened on refuses; a listening one never accepted stays silent
    int code;
    QString description;
  };
  const Case cases[] = {
      {"refused", false, 0, QStringLiteral("Connection refused")},
      {"silent", true, -2, QStringLiteral("No answer from 127.0.0.1:%1 (timed out)")},
  };
  for (const auto& c : cases) {
    // A fresh port for each case, held until the end of the pass so that no other process can take
    // it and answer.
    const HeldLoopbackPort held(c.listening);
    ASSERT_NE(held.port, 0) << c.what;
    // `makeClient` dials `port`, so this aims it at the held port in place of the fixture's
    // server, which keeps running unused.
    port = held.port;
    auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"));
    auto result = connect(client);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().code(), c.code) << c.what;
    // Only the time-out message has a place for the port. `arg` on a text without a place marker
    // would log a warning, so the refused text is compared as it stands.
    EXPECT_EQ(result.error().description(), c.description.contains(QLatin1Char('%')) ? c.description.arg(held.port)
                                                                                     : c.description)
        << c.what;
  }
}

// A subscriber that hears nothing for its silence limit takes the stream as lost; the
// publisher's keep-alives keep a quiet stream open. The silence is measured on a clock the test
// moves: each step waits until a keep-alive has been heard at the new time.
TEST_F(SharingServerClientTest, SilenceEndsTheStreamUnlessKeepAlivesArrive) {
  using namespace std::chrono_literals;
  // Measured on the manual clock, so it costs no real time and a slow machine cannot use it up.
  constexpr auto kLimit = 500ms;
  {
    SCOPED_TRACE("keep-alives every 100 ms");
    onStrand(strand, [&] { server->stop(); server.reset(); });
    startServer("machine-pw", 100ms);
    auto clock = std::make_shared<test::ManualStrandClock>();
    auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"), {}, {}, {}, kLimit, clock);
    auto stream = connect(client);
    ASSERT_TRUE(stream.has_value());
    // Four limits' worth of time, never more than 300 ms of it without a keep-alive.
    for (int step = 0; step < 7; ++step) {
      // Seven steps of 300 ms make 2100 ms against a limit of 500 ms. One step alone stays within
      // the limit, but two without a keep-alive between them would make 600 ms and end the stream.
      clock->advance(300ms);  // runs the silence checks that fall due
      EXPECT_FALSE((*stream)->isFinished()) << "step " << step;
      // Counted after the advance, so that reads made by the silence checks themselves are not
      // taken for a keep-alive.
      const int reads = clock->reads();
      ASSERT_TRUE(test::waitUntil([&] { return clock->reads() > reads; })) << "no keep-alive heard";
    }
    EXPECT_FALSE((*stream)->isFinished());
  }
  {
    SCOPED_TRACE("a frozen publisher");
    onStrand(strand, [&] { server->stop(); server.reset(); });
    // With an hour between keep-alives none arrives during the test, so the publisher is as good
    // as frozen.
    startServer("machine-pw", 1h);
    auto clock = std::make_shared<test::ManualStrandClock>();
    auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"), {}, {}, {}, kLimit, clock);
    auto stream = connect(client);
    ASSERT_TRUE(stream.has_value());
    // At 499 ms the stream must still be open; the one millisecond below reaches the limit exactly
    // and must end it. `advance` runs the due check before it returns, so no waiting is needed.
    clock->advance(kLimit - 1ms);
    EXPECT_FALSE((*stream)->isFinished());
    clock->advance(1ms);
    ASSERT_TRUE((*stream)->isFinished());
    ASSERT_TRUE((*stream)->error().has_value());
    EXPECT_EQ((*stream)->error()->kind, ClientError::Kind::connectionLost);
  }
}

// A silence check that runs seconds late (this process was stopped, the machine slept) says
// nothing of the publisher: the silence is counted again from then, and still ends the stream
// at its limit.
TEST_F(SharingServerClientTest, ALateSilenceCheckCountsAgainInsteadOfDropping) {
  using namespace std::chrono_literals;
  constexpr auto kLimit = 500ms;
  onStrand(strand, [&] { server->stop(); server.reset(); });
  startServer("machine-pw", 1h);
  auto clock = std::make_shared<test::ManualStrandClock>();
  auto client = makeClient(QStringLiteral("open"), QStringLiteral("machine-pw"), {}, {}, {}, kLimit, clock);
  auto stream = connect(client);
  ASSERT_TRUE(stream.has_value());
  // Time passes without the check being run, as on a stopped process: due at 500 ms, it first gets
  // its turn at 5500 ms.
  clock->stall(kLimit + 5s);
  clock->advance(0ns);  // the check runs 5 s late
  EXPECT_FALSE((*stream)->isFinished());
  EXPECT_EQ(client->state(), TranscriptBroadcastClient::ConnectionState::connected);
  // The count starts anew at 5500 ms, so the stream is still open at 5999 ms and ends at 6000 ms.
  // A check that dropped the late case altogether would fail the second half of this.
  clock->advance(kLimit - 1ms);
  EXPECT_FALSE((*stream)->isFinished());
  clock->advance(1ms);
  ASSERT_TRUE((*stream)->isFinished());
  ASSERT_TRUE((*stream)->error().has_value());
  EXPECT_EQ((*stream)->error()->kind, ClientError::Kind::connectionLost);
}

// A machine announced with several addresses: the one that does not answer is passed over.
TEST_F(SharingServerClientTest, SubscriberDialsEveryAddressOfADiscoveredMachine) {
  const HeldLoopbackPort held(false);
  ASSERT_NE(held.port, 0);
  const int deadPort = held.port;
  // Builds a 16-byte IPv4 socket address for 127.0.0.1. The port goes in high byte first whatever
  // the machine's own byte order: 25000 is 0x61A8 and is stored as 0x61, 0xA8.
  auto record = [](int p) {
    QByteArray bytes(16, '\0');
    bytes[0] = 16;
    bytes[1] = 2;
    bytes[2] = static_cast<char>(p >> 8);
    bytes[3] = static_cast<char>(p & 0xFF);
    bytes[4] = 127;
    bytes[7] = 1;
    return bytes;
  };
  // The dead address comes first, so connecting can succeed only by going on to the second.
  const DiscoveredService service{QStringLiteral("M1"), QStringLiteral("Studio"),
                                  QList<QByteArray>{record(deadPort), record(port)}, std::nullopt, port};
  // "M1Studio" is the service's "M1" and "Studio" put together; that is what selects it from the
  // list handed to `connect`.
  NetworkChannelSource source(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Studio")});
  source.channelID = QStringLiteral("open");
  source.machinePassword = QStringLiteral("machine-pw");
  auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Tester"), QStringLiteral("T1")});
  clients.push_back(client);
  std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
  client->connect({service}, std::nullopt, [&](auto result) { promise.set_value(std::move(result)); });
  const auto result = promise.get_future().get();
  ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
  // The remembered endpoint must be the one that answered, not the first one tried.
  EXPECT_EQ(client->lastResolvedConnection(), (NetworkEndpoint{QStringLiteral("127.0.0.1"), port}));
}

// A typed ".local" name is looked up over multicast DNS, as the desktop does, and its
// numeric addresses are dialled; a name nobody answers for fails with the reason.
TEST_F(SharingServerClientTest, AManualLocalHostNameIsLookedUpOverMulticastDns) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const QString host = test::avahiHostName();
  ASSERT_TRUE(host.endsWith(QStringLiteral(".local"))) << host.toStdString();
  struct Case {
    QString host;
    bool found;
  };
  // Random digits make sure that no machine on the network happens to announce the name.
  const QString nobody = QStringLiteral("nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  for (const auto& c : {Case{host, true}, Case{nobody, false}}) {
    SCOPED_TRACE(c.host.toStdString());
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{c.host, static_cast<std::uint16_t>(port)});
    source.channelID = QStringLiteral("open");
    source.machinePassword = QStringLiteral("machine-pw");
    auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Tester"), QStringLiteral("T1")});
    clients.push_back(client);
    auto result = connect(client);
    if (!c.found) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().description(),
                QStringLiteral("Unable to resolve connection: No address found for %1").arg(c.host));
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    // The client must remember the numeric address it reached, not the name that was typed.
    EXPECT_EQ(client->lastResolvedConnection(), (NetworkEndpoint{QStringLiteral("127.0.0.1"), port}));
  }
}

// Covers sources that fail before anything is dialled, so no server is needed and the error text
// itself is what is checked.
TEST(TranscriptBroadcastClientEndpoint, UnresolvableSourcesFailWithTheReason) {
  ActorRuntime runtime{2};
  // Makes a new client for every source, so no result depends on an earlier one. It waits for the
  // disconnect to finish before the client is released and the next one is made.
  auto connectWith = [&](NetworkChannelSource source, QList<DiscoveredService> services,
                         std::optional<NetworkEndpoint> cached) {
    auto client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("n"), QStringLiteral("i")});
    std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
    auto future = promise.get_future();
    client->connect(services, cached, [&](auto result) { promise.set_value(std::move(result)); });
    auto result = future.get();
    std::promise<void> gone;
    client->disconnect([&] { gone.set_value(); });
    gone.get_future().wait();
    return result;
  };

  // A default-made source has neither a typed address nor a service name.
  auto none = connectWith(NetworkChannelSource{}, {}, std::nullopt);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().code(), -1);
  EXPECT_EQ(none.error().description(), QStringLiteral("Unable to resolve connection: No connection configured"));

  // Round brackets give three copies of one service. None of them matches, and the count has to
  // appear in the message below.
  QList<DiscoveredService> three(3, DiscoveredService{QStringLiteral("X"), QStringLiteral("Y"), {}, {}, 1});
  auto missing = connectWith(NetworkChannelSource(NetworkChannelSource::BonjourConnection{QStringLiteral("M9Desk")}),
                             three, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().description(),
            QStringLiteral("Unable to resolve connection: Bonjour service 'M9Desk' not found in 3 discovered service(s)"));

  // A host announced or typed as something other than a host name or address is never dialled.
  for (const QString& host : {QStringLiteral(""), QStringLiteral("evil host"), QStringLiteral("http://x")}) {
    auto bad = connectWith(NetworkChannelSource(NetworkChannelSource::ManualConnection{host, 25000}), {}, std::nullopt);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, ClientError::Kind::unresolved);
  }
}

// ---- one-shot calls

TEST_F(SharingServerClientTest, DiscoveryListsChannelsAndGroupsWithoutSecrets) {
  // No password is given, yet the lists come back: the answer may say that a password is required,
  // but not what it is.
  auto response = wait<sharing::DiscoveryResponse>([&](auto done) {
    SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), port, done);
  });
  ASSERT_TRUE(response.has_value()) << response.error().description().toStdString();
  EXPECT_EQ(response->machine_id(), "M1");
  EXPECT_EQ(response->machine_name(), "Studio");
  EXPECT_EQ(response->protocol_version(), "1.0");
  EXPECT_TRUE(response->machine_requires_password());
  ASSERT_EQ(response->channels_size(), 2);
  EXPECT_EQ(response->channels(0).channel_id(), "open");
  EXPECT_FALSE(response->channels(0).requires_password());
  EXPECT_TRUE(response->channels(1).requires_password());
  ASSERT_EQ(response->groups_size(), 1);
  EXPECT_EQ(response->groups(0).color_hex(), "#FF0000");
  EXPECT_TRUE(response->groups(0).requires_password());
  // Protobuf stores text unchanged in its encoded form, so a search of the raw bytes finds a
  // password in whatever field it might have ended up, not just in those checked above.
  const auto bytes = response->SerializeAsString();
  for (const char* secret : {"machine-pw", "channel-pw", "group-pw"}) EXPECT_EQ(bytes.find(secret), std::string::npos);
}

TEST_F(SharingServerClientTest, DiscoveryOfAServiceTriesItsAddressesInOrder) {
  // Same layout as a real announced address, with the last byte of the IP as a parameter: 1 gives
  // 127.0.0.1.
  auto record = [](std::uint8_t a, int p) {
    QByteArray bytes(16, '\0');
    bytes[0] = 16;
    bytes[1] = 2;
    bytes[2] = static_cast<char>(p >> 8);
    bytes[3] = static_cast<char>(p & 0xFF);
    bytes[4] = 127;
    bytes[7] = static_cast<char>(a);
    return bytes;
  };
  // The first address has nobody listening; the second is the server.
  DiscoveredService service{QStringLiteral("M1"), QStringLiteral("Studio"),
                            QList<QByteArray>{QByteArray(3, '\0'), record(1, 1), record(1, port)}, std::nullopt, port};
  // The list mixes a 3-byte record, too short to hold an address, a loopback address on port 1,
  // and the server's own. Neither of the first two may end the attempt.
  auto response = wait<sharing::DiscoveryResponse>(
      [&](auto done) { SharingCalls::getAvailableChannels(runtime, service, done); });
  ASSERT_TRUE(response.has_value()) << response.error().description().toStdString();
  EXPECT_EQ(response->machine_id(), "M1");

  // A service announced without addresses leaves nothing to dial, even though its port is known,
  // and must give an error, not an empty list.
  DiscoveredService nothing{QStringLiteral("M1"), QStringLiteral("Studio"), std::nullopt, std::nullopt, port};
  auto none = wait<sharing::DiscoveryResponse>(
      [&](auto done) { SharingCalls::getAvailableChannels(runtime, nothing, done); });
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().description(), QStringLiteral("Unable to connect to any discovered address"));
}

// The one-shot calls look a typed ".local" name up over multicast DNS and dial its addresses,
// as subscriptions do; a name nobody answers for fails as unresolved, with the name.
TEST_F(SharingServerClientTest, OneShotCallsLookALocalHostNameUpOverMulticastDns) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const QString host = test::avahiHostName();
  ASSERT_TRUE(host.endsWith(QStringLiteral(".local"))) << host.toStdString();
  const QString nobody = QStringLiteral("nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  // The second form is the same name in DNS terms: letter case does not matter, and a trailing dot
  // only marks the name as complete.
  for (const QString& name : {host, host.toUpper() + QLatin1Char('.'), nobody}) {
    SCOPED_TRACE(name.toStdString());
    const auto channels = wait<sharing::DiscoveryResponse>(
        [&](auto done) { SharingCalls::getAvailableChannels(runtime, name, port, done); });
    // A call that carries passwords is made beside the discovery, so both kinds of one-shot call
    // are shown to use the lookup.
    const auto password = wait<bool>([&](auto done) {
      SharingCalls::validateChannelPassword(runtime, name, port, QStringLiteral("machine-pw"), QStringLiteral("locked"),
                                            QStringLiteral("channel-pw"), done);
    });
    if (name == nobody) {
      ASSERT_FALSE(channels.has_value());
      ASSERT_FALSE(password.has_value());
      for (const auto& error : {channels.error(), password.error()}) {
        EXPECT_EQ(error.kind, ClientError::Kind::unresolved);
        EXPECT_EQ(error.description(), QStringLiteral("Unable to resolve connection: No address found for %1").arg(name));
      }
      continue;
    }
    ASSERT_TRUE(channels.has_value()) << channels.error().description().toStdString();
    EXPECT_EQ(channels->machine_id(), "M1");
    ASSERT_TRUE(password.has_value()) << password.error().description().toStdString();
    EXPECT_TRUE(*password);
  }
}

// One row of the password table. `id` and `password` are used only for the channel and group
// kinds.
struct PasswordCase {
  const char* name;
  int kind;  // 0 machine, 1 channel, 2 group
  const char* machinePassword;
  const char* id;
  const char* password;
  bool valid;
};

class PasswordCheckTest : public SharingServerClientTest, public ::testing::WithParamInterface<PasswordCase> {};

// A wrong password is an answer, not a failure: every row must return a value, and only that value
// differs.
TEST_P(PasswordCheckTest, AnswersValidOnlyForTheRightPasswords) {
  const auto& c = GetParam();
  const auto host = QStringLiteral("127.0.0.1");
  const auto machine = QString::fromUtf8(c.machinePassword);
  const auto id = QString::fromUtf8(c.id);
  const auto password = QString::fromUtf8(c.password);
  auto result = wait<bool>([&](auto done) {
    // Exactly one branch runs for the kinds 0 to 2. Another value would start no call, and `wait`
    // would never return.
    if (c.kind == 0) SharingCalls::validateMachinePassword(runtime, host, port, machine, done);
    if (c.kind == 1) SharingCalls::validateChannelPassword(runtime, host, port, machine, id, password, done);
    if (c.kind == 2) SharingCalls::validateGroupPassword(runtime, host, port, machine, id, password, done);
  });
  ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
  EXPECT_EQ(*result, c.valid);
}

// "machine-p" is the right password less its last letter, so comparing only a prefix would let it
// through. The channel and group checks also need the right machine password. Unknown ids simply
// count as not valid, unlike a subscription, which reports an unknown channel as its own kind of
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordCheckTest,
    ::testing::Values(PasswordCase{"machineRight", 0, "machine-pw", "", "", true},
                      PasswordCase{"machineWrong", 0, "machine-p", "", "", false},
                      PasswordCase{"machineEmpty", 0, "", "", "", false},
                      PasswordCase{"channelRight", 1, "machine-pw", "locked", "channel-pw", true},
                      PasswordCase{"channelWrong", 1, "machine-pw", "locked", "x", false},
                      PasswordCase{"channelRightMachineWrong", 1, "bad", "locked", "channel-pw", false},
                      PasswordCase{"channelWithoutPassword", 1, "machine-pw", "open", "anything", true},
                      PasswordCase{"channelUnknown", 1, "machine-pw", "nope", "", false},
                      PasswordCase{"groupRight", 2, "machine-pw", "G1", "group-pw", true},
                      PasswordCase{"groupWrong", 2, "machine-pw", "G1", "", false},
                      PasswordCase{"groupUnknown", 2, "machine-pw", "G9", "group-pw", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The 5000-character password must produce an error, not the `false` that an ordinary wrong
// password gets.
TEST_F(SharingServerClientTest, OversizedRequestFieldIsRefusedWithAClearError) {
  auto result = wait<bool>([&](auto done) {
    SharingCalls::validateMachinePassword(runtime, QStringLiteral("127.0.0.1"), port, QString(5000, QLatin1Char('x')),
                                          done);
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().description(), QStringLiteral("A request field is too long"));
}

// Bytes that are no StreamRequest (a length-delimited field cut short) end that call with an
// error, and the server goes on admitting well-formed subscriptions.
TEST_F(SharingServerClientTest, AMalformedSubscriptionRequestEndsItsCallAndTheServerKeepsServing) {
  // Uses gRPC directly, because the project's client would only ever send well-formed requests;
  // the generic stub sends bytes as they are.
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  grpc::GenericStub stub(channel);
  grpc::CompletionQueue queue;
  grpc::ClientContext context;
  // `queue.Next` in `step` waits without limit, so the deadline on the call is what keeps a silent
  // server from hanging the test.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  auto call = stub.PrepareCall(&context, "/transcript_broadcast.TranscriptBroadcast/StreamTranscript", &queue);
  // Starts one operation and waits for its event, using the address of a local as the tag. Only
  // one operation is under way at a time, so the next event must be this one; the result is true
  // only if it also succeeded.
  auto step = [&](auto start) {
    int tag = 0;
    start(&tag);
    void* got = nullptr;
    bool ok = false;
    return queue.Next(&got, &ok) && got == &tag && ok;
  };
  ASSERT_TRUE(step([&](void* tag) { call->StartCall(tag); }));
  // 0x0a announces field 1 as length-delimited. 0xff opens a length whose top bit says that
  // another byte follows, and none does.
  const char garbage[] = {0x0a, static_cast<char>(0xff)};
  grpc::Slice slice(garbage, sizeof garbage);
  grpc::ByteBuffer request(&slice, 1);
  // The result is not checked, as the server may already have ended the call when the write
  // completes.
  step([&](void* tag) { call->WriteLast(request, grpc::WriteOptions(), tag); });
  grpc::ByteBuffer response;
  EXPECT_FALSE(step([&](void* tag) { call->Read(&response, tag); })) << "no message answers a malformed request";
  grpc::Status status;
  ASSERT_TRUE(step([&](void* tag) { call->Finish(&status, tag); }));
  EXPECT_FALSE(status.ok());
  // Running into the deadline would also give a failed status, but it would mean that the server
  // never ended the call itself.
  EXPECT_NE(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  // gRPC requires a completion queue to be shut down and emptied before it is destroyed.
  queue.Shutdown();
  void* ignored = nullptr;
  bool ignoredOk = false;
  while (queue.Next(&ignored, &ignoredOk)) {
  }
  EXPECT_EQ(consumers("open"), 0);

  // An ordinary subscription to the same server shows that the broken one did it no harm.
  auto stream = connect(makeClient(QStringLiteral("open"), QStringLiteral("machine-pw")));
  ASSERT_TRUE(stream.has_value());
  EXPECT_TRUE(test::waitUntil([&] { return consumers("open") == 1; }));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Covers an IPv6 address typed as host, with a server bound to the IPv6 loopback and an otherwise
// plain password check.
TEST(SharingOverIPv6, OneShotCallsReachAnIPv6Literal) {
  ActorRuntime runtime{2};
  auto strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  const auto started = test::onStrand(strand, [&] {
    server = TranscriptBroadcastServer::create(strand, {0, "::1", "pw", "M6", "Six", 10, 100});
    return server->start();
  });
  // A failed start is taken to mean that there is no "::1" to bind to, and the test is skipped,
  // not failed.
  if (!started) GTEST_SKIP() << "this machine has no IPv6 loopback";
  // Both the bare address and the bracketed form used in URLs must reach the same server.
  for (const QString& host : {QStringLiteral("::1"), QStringLiteral("[::1]")}) {
    auto result = wait<bool>([&](auto done) {
      SharingCalls::validateMachinePassword(runtime, host, static_cast<std::uint16_t>(*started), QStringLiteral("pw"),
                                            done);
    });
    ASSERT_TRUE(result.has_value()) << host.toStdString() << ": " << result.error().description().toStdString();
    EXPECT_TRUE(*result);
  }
  // Stopped on its strand while the runtime still runs; the local `server` is then released before
  // the strand and the runtime, which were declared earlier.
  test::onStrand(strand, [&] { server->stop(); });
}

}  // namespace
}  // namespace quorvel
