#include "NetworkBroadcast/SharingCalls.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"

#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::HeldLoopbackPort;

// What a call's completion saw, from whichever thread it ran on.
struct Completions {
  std::mutex mutex;
  std::vector<std::optional<ClientError>> errors;  // none for an answer

  SharingCalls::Completion<bool> record() {
    return [this](tl::expected<bool, ClientError> result) {
      std::lock_guard lock(mutex);
      errors.push_back(result ? std::nullopt : std::optional<ClientError>(result.error()));
    };
  }
  std::vector<std::optional<ClientError>> seen() {
    std::lock_guard lock(mutex);
    return errors;
  }
};

using StartCall = std::function<void(ActorRuntime&, SharingCalls::Completion<bool>)>;

// The same question as a yes or no, whatever the call answers.
StartCall askForChannels(const QString& host, std::uint16_t port) {
  return [host, port](ActorRuntime& runtime, SharingCalls::Completion<bool> done) {
    SharingCalls::getAvailableChannels(runtime, host, port,
                                       [done](tl::expected<sharing::DiscoveryResponse, ClientError> result) {
                                         done(result ? tl::expected<bool, ClientError>(true)
                                                     : tl::make_unexpected(result.error()));
                                       });
  };
}

StartCall checkMachinePassword(const QString& host, std::uint16_t port) {
  return [host, port](ActorRuntime& runtime, SharingCalls::Completion<bool> done) {
    SharingCalls::validateMachinePassword(runtime, host, port, QStringLiteral("pw"), std::move(done));
  };
}

// Quitting while a one-shot call waits on a machine that never answers, or on a ".local" name
// nobody announces: the cancellation ends it, its completion runs (as cancelled) before the
// cancellation returns, and nothing of it runs once the runtime is gone. A call asked for after
// that is refused without dialling. The runtime goes right after, so a callback a library
// thread still held would be reported by the sanitizers.
TEST(SharingCallsShutdown, ACallInFlightIsCancelledAndAwaitedBeforeTheRuntimeGoes) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const HeldLoopbackPort silent(true);  // listened on, never accepted from
  ASSERT_NE(silent.port, 0);
  const auto port = static_cast<std::uint16_t>(silent.port);
  const QString nobody = QStringLiteral("qv-nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));

  struct Case {
    const char* what;
    StartCall start;
  };
  const Case cases[] = {
      {"channel list from a silent port", askForChannels(QStringLiteral("127.0.0.1"), port)},
      {"machine password on a silent port", checkMachinePassword(QStringLiteral("127.0.0.1"), port)},
      {"channel list from a .local name nobody announces", askForChannels(nobody, port)},
      {"machine password on a .local name nobody announces", checkMachinePassword(nobody, port)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto runtime = std::make_unique<ActorRuntime>(2);
    Completions completions;
    c.start(*runtime, completions.record());
    EXPECT_EQ(runtime->callsInFlight().count(), 1u);

    // The bound is a hang detector only.
    const auto outcome = runtime->callsInFlight().cancelAndAwait(60s);
    EXPECT_EQ(outcome.cancelled, 1u);
    EXPECT_EQ(outcome.stillRunning, 0u);
    ASSERT_EQ(completions.seen().size(), 1u);
    EXPECT_EQ(completions.seen().front(), ClientError::cancelled());

    std::promise<tl::expected<bool, ClientError>> refused;
    c.start(*runtime, [&refused](tl::expected<bool, ClientError> result) { refused.set_value(result); });
    auto answer = refused.get_future();
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    const auto refusal = answer.get();
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(refusal.error(), ClientError::cancelled());
    EXPECT_EQ(runtime->callsInFlight().count(), 0u);

    runtime.reset();
    EXPECT_EQ(completions.seen().size(), 1u);
  }
}

// Several calls at once, on both kinds of wait: every one is cancelled and each completion
// runs exactly once.
TEST(SharingCallsShutdown, EveryCallInFlightIsCancelledOnce) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const HeldLoopbackPort silent(true);
  ASSERT_NE(silent.port, 0);
  const auto port = static_cast<std::uint16_t>(silent.port);
  const QString nobody = QStringLiteral("qv-nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));

  ActorRuntime runtime(2);
  Completions completions;
  for (int i = 0; i < 4; ++i) {
    askForChannels(QStringLiteral("127.0.0.1"), port)(runtime, completions.record());
    checkMachinePassword(nobody, port)(runtime, completions.record());
  }
  const auto outcome = runtime.callsInFlight().cancelAndAwait(60s);
  EXPECT_EQ(outcome.cancelled, 8u);
  EXPECT_EQ(outcome.stillRunning, 0u);
  const auto seen = completions.seen();
  ASSERT_EQ(seen.size(), 8u);
  for (const auto& error : seen) EXPECT_EQ(error, ClientError::cancelled());
}

// A subscription whose call waits on a machine that never answers, each time the process's
// only channel: it is in flight with the runtime, which cancels it and awaits its end before it
// stops, whether quitting cancels it first or the client has just gone. Its end is then posted
// to a runtime that still runs, so the channel goes on an actor thread or with the runtime,
// never on the gRPC thread that reported the end (whose own channel end would join it).
TEST(SharingCallsShutdown, ASubscriptionInFlightIsCancelledAndAwaitedBeforeTheRuntimeGoes) {
  const HeldLoopbackPort silent(true);  // listened on, never accepted from
  ASSERT_NE(silent.port, 0);
  NetworkChannelSource source(
      NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(silent.port)});
  source.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces);

  enum class Teardown { quitting, clientGoesFirst };
  for (int round = 0; round < 12; ++round) {
    const auto teardown = round % 2 == 0 ? Teardown::quitting : Teardown::clientGoesFirst;
    SCOPED_TRACE(teardown == Teardown::quitting ? "quitting cancels it" : "the client goes first");
    auto runtime = std::make_unique<ActorRuntime>(2);
    auto client = TranscriptBroadcastClient::create(*runtime, {source, QStringLiteral("peer"), QStringLiteral("P")});
    auto connected = std::make_shared<std::promise<bool>>();
    auto result = connected->get_future();
    client->connect({}, std::nullopt, [connected](auto outcome) { connected->set_value(outcome.has_value()); });
    ASSERT_TRUE(test::waitUntil([&] { return runtime->callsInFlight().count() == 1; }));

    if (teardown == Teardown::quitting) {
      // The bound is a hang detector only.
      const auto outcome = runtime->callsInFlight().cancelAndAwait(60s);
      EXPECT_EQ(outcome.cancelled, 1u);
      EXPECT_EQ(outcome.stillRunning, 0u);
      ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
      EXPECT_FALSE(result.get());
      EXPECT_EQ(runtime->callsInFlight().count(), 0u);
    }
    client.reset();
    runtime.reset();
  }
}

}  // namespace
}  // namespace quorvel
