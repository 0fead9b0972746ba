#include "SpeechClient/HelperTestSupport.h"
#include "SpeechClient/SpeechClient.h"
#include "support/LogCapture.h"
#include "support/ManualWatchdogClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

SpeechClient::Options fakeHelper(std::chrono::milliseconds stopBound = 2000ms) {
  SpeechClient::Options options;
  options.helperPath = QStringLiteral(QUORVEL_FAKE_HELPER_PATH);
  options.stopBound = stopBound;
  return options;
}

SpeechRecognizerConfiguration configuration(std::optional<QString> locale = QStringLiteral("en_US")) {
  return SpeechRecognizerConfiguration(QStringLiteral("pipe-a"), 2, std::move(locale), SpeechEngine::apple());
}

struct Drained {
  std::vector<speech_input::SpeechDataResponse> responses;
  bool ended = false;
  std::optional<SpeechClientError> error;
};

Drained drain(SpeechResponseStream& stream, std::size_t count, std::chrono::milliseconds timeout = 20s) {
  Drained drained;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until && drained.responses.size() < count) {
    if (auto next = stream.waitNext(50ms)) {
      drained.responses.push_back(*next);
    } else if (stream.atEnd()) {
      break;
    }
  }
  drained.ended = stream.atEnd();
  drained.error = stream.error();
  return drained;
}

Drained drainToEnd(SpeechResponseStream& stream, std::chrono::milliseconds timeout = 20s) {
  return drain(stream, SIZE_MAX, timeout);
}

}  // namespace

// The helper gets exactly its three options, and what it writes is logged line by line
// in the client's own category: entries of its log at their own level, other output at
// info, other errors at error.
TEST(SpeechClient, LaunchesTheHelperWithItsOptionsAndLogsItsOutput) {
  FakeHelperMode mode("responses");
  ActorRuntime runtime(2);
  const auto port = freePort();
  LogCapture log("Speech Client " + std::to_string(port));
  auto client = SpeechClient::launch(runtime, port, QStringLiteral("apple"), fakeHelper());
  ASSERT_TRUE(client.has_value()) << client.error().description().toStdString();
  const std::string expected = "info|args --port " + std::to_string(port) + " --parent " + std::to_string(::getpid()) +
                               " --speech-engine apple";
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until && !(log.contains(expected) && log.contains("fake helper ready"))) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(log.contains(expected));
  EXPECT_TRUE(log.contains("error|fake helper ready"));
  EXPECT_TRUE(log.contains("debug|[Speech Server] fake helper listens"));
  EXPECT_TRUE(log.contains("warning|[Speech Server] fake helper warns"));
  EXPECT_FALSE(log.contains("error|2026-01-02"));
  await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
}

// The request carries the device, the input and the locale (empty when none); responses
// arrive in order.
TEST(SpeechClient, SendsTheRequestAndStreamsTheResponses) {
  FakeHelperMode mode("responses");
  ActorRuntime runtime(2);
  struct Case {
    std::optional<QString> locale;
    std::string echo;
  };
  for (const auto& c : {Case{QStringLiteral("de_DE"), "request pipe-a 2 de_DE"}, Case{std::nullopt, "request pipe-a 2 "}}) {
    SCOPED_TRACE(c.echo);
    auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper());
    ASSERT_TRUE(client.has_value());
    auto stream = await(runtime, (*client)->startStream(configuration(c.locale)));
    const auto drained = drain(*stream, 3);
    ASSERT_EQ(drained.responses.size(), 3u) << (drained.error ? drained.error->description().toStdString() : "");
    EXPECT_EQ(drained.responses[0].transcription().text(), c.echo);
    EXPECT_TRUE(drained.responses[0].transcription().in_progress());
    EXPECT_EQ(drained.responses[2].transcription().text(), "one two three");
    EXPECT_FALSE(drained.responses[2].transcription().in_progress());
    EXPECT_FALSE(stream->isFinished());
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
    EXPECT_TRUE(stream->atEnd());
    EXPECT_FALSE(stream->error().has_value()) << "a shutdown ends the stream normally";
  }
}

TEST(SpeechClient, MissingHelperIsAClearError) {
  ActorRuntime runtime(1);
  SpeechClient::Options options;
  options.helperPath = QStringLiteral("/nonexistent/Quorvel Helper (Input Processing)");
  auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), options);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().kind, SpeechClientError::Kind::noExecutableProcessFound);
  EXPECT_EQ(client.error().description().toStdString(), "No executable process found in main application bundle");
}

// However the helper's side ends, the stream ends with it: normally when the call ends
// normally, with an error when the helper dies (before or while serving) or stops answering
// (stopped with SIGSTOP: it is killed). Nothing waits for the 30 s connection bound.
TEST(SpeechClient, TheStreamEndsWhenTheHelperDoes) {
  ActorRuntime runtime(2);
  struct Case {
    const char* mode;
    std::size_t responses;
    std::optional<SpeechClientError::Kind> error;
  };
  for (const auto& c : {Case{"end", 1, std::nullopt}, Case{"shutdown", 2, std::nullopt},
                        Case{"die", 1, SpeechClientError::Kind::helperExited},
                        Case{"stop", 1, SpeechClientError::Kind::helperExited},
                        Case{"exit", 0, SpeechClientError::Kind::helperExited}}) {
    SCOPED_TRACE(c.mode);
    FakeHelperMode mode(c.mode);
    auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper());
    ASSERT_TRUE(client.has_value());
    const auto pid = (*client)->helperPid();
    auto stream = await(runtime, (*client)->startStream(configuration()));
    const auto drained = drainToEnd(*stream, 15s);
    EXPECT_TRUE(drained.ended);
    EXPECT_EQ(drained.responses.size(), c.responses);
    if (c.error) {
      ASSERT_TRUE(drained.error.has_value());
      // A dying helper also fails the call; either report names the end.
      EXPECT_TRUE(drained.error->kind == *c.error || drained.error->kind == SpeechClientError::Kind::callFailed)
          << drained.error->description().toStdString();
    } else {
      EXPECT_FALSE(drained.error.has_value()) << drained.error->description().toStdString();
    }
    if (std::string(c.mode) == "shutdown" && drained.responses.size() == 2) {
      EXPECT_EQ(drained.responses[1].shutdown().reason(), "microphone gone");
    }
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
    EXPECT_TRUE(processGone(pid));
  }
}

// The port the client was given is answered by another program: another copy of the
// application's helper (which refuses a caller without its key) or a server that serves anyone.
// The client takes nothing from either, and ends its stream as a port taken, so the channel
// starts its helper on another port. Its own helper here never listens.
TEST(SpeechClient, TakesNothingFromAnotherProgramOnItsPort) {
  ActorRuntime runtime(2);
  for (const char* other : {"responses", "foreign"}) {
    SCOPED_TRACE(other);
    const auto port = freePort();
    std::optional<FakeHelperMode> mode(std::in_place, other);
    auto another = SpeechClient::launch(runtime, port, QStringLiteral("apple"), fakeHelper());
    ASSERT_TRUE(another.has_value());
    // The call waits until something listens on the port: only the other program will.
    mode.emplace("idle");
    auto client = SpeechClient::launch(runtime, port, QStringLiteral("apple"), fakeHelper());
    ASSERT_TRUE(client.has_value());
    auto stream = await(runtime, (*client)->startStream(configuration()));
    const auto drained = drainToEnd(*stream, 15s);
    EXPECT_TRUE(drained.ended);
    EXPECT_EQ(drained.responses.size(), 0u) << drained.responses.front().DebugString();
    ASSERT_TRUE(drained.error.has_value());
    EXPECT_EQ(drained.error->kind, SpeechClientError::Kind::portTaken) << drained.error->description().toStdString();
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
    await(runtime, (*another)->shutdown(std::chrono::steady_clock::now() + 2s));
  }
}

// Time this process did not run (stopped, 5 s) or the machine slept (5 s) is not time the
// helper was silent: the check after it starts counting again. A helper that really stays
// silent (it stopped itself after one answer) is still ended, a whole answer limit after that
// check. Time moves only on the injected clock; each step waits for two of the watch's checks.
TEST(SpeechClient, APauseOfThisProcessOrTheMachineIsNotASilentHelper) {
  ActorRuntime runtime(2);
  for (const bool slept : {false, true}) {
    SCOPED_TRACE(slept ? "slept" : "stopped");
    FakeHelperMode mode("stop");
    ManualWatchdogClock clock;
    auto options = fakeHelper();
    options.clock = clock.clock();
    const auto port = freePort();
    LogCapture log("Speech Client " + std::to_string(port));
    auto client = SpeechClient::launch(runtime, port, QStringLiteral("apple"), options);
    ASSERT_TRUE(client.has_value());
    const auto pid = (*client)->helperPid();
    auto stream = await(runtime, (*client)->startStream(configuration()));
    ASSERT_EQ(drain(*stream, 1).responses.size(), 1u);
    const auto ended = [&] { return log.contains("sent nothing for"); };
    // The watch's last check is the one that ends the helper.
    const auto step = [&](auto move) {
      move();
      const int reads = clock.reads() + 2;
      ASSERT_TRUE(waitUntil([&] { return clock.reads() >= reads || ended(); }));
    };
    step([&] { clock.advance(1s); });
    EXPECT_FALSE(ended());
    step([&] { slept ? clock.sleep(5s) : clock.advance(5s); });
    EXPECT_FALSE(ended()) << "a pause of 5 s taken for a helper that stopped answering";
    const auto countedFrom = clock.now().monotonic;
    while (clock.now().monotonic - countedFrom < options.answerLimit) {
      EXPECT_FALSE(ended()) << "ended before its limit";
      step([&] { clock.advance(1s); });
    }
    EXPECT_TRUE(ended());
    const auto drained = drainToEnd(*stream);
    EXPECT_TRUE(drained.ended);
    EXPECT_TRUE(drained.error.has_value());
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
    EXPECT_TRUE(processGone(pid));
  }
}

// Shut-down ends and reaps the helper, also one that ignores SIGTERM (killed at the
// bound); a second shut-down does nothing. Dropping a client reaps its helper too.
TEST(SpeechClient, ShutdownAndReleaseAlwaysReapTheHelper) {
  ActorRuntime runtime(2);
  for (const char* m : {"responses", "ignore-term"}) {
    SCOPED_TRACE(m);
    FakeHelperMode mode(m);
    auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper(300ms));
    ASSERT_TRUE(client.has_value());
    auto stream = await(runtime, (*client)->startStream(configuration()));
    ASSERT_EQ(drain(*stream, 3).responses.size(), 3u) << "the helper serves";
    const auto pid = (*client)->helperPid();
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 300ms));
    EXPECT_TRUE(processGone(pid));
    await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 300ms));
  }
  {
    FakeHelperMode mode("ignore-term");
    auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper(300ms));
    ASSERT_TRUE(client.has_value());
    auto stream = await(runtime, (*client)->startStream(configuration()));
    ASSERT_EQ(drain(*stream, 3).responses.size(), 3u);
    const auto pid = (*client)->helperPid();
    client->reset();
    // The last reference may be a strand handler's that is just ending, so the release can
    // finish on that thread a moment later.
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, 10s)) << "released without shutdown";
  }
}

// Clients dropped without shutdown while their calls run (some still connecting, some
// streaming), with the runtime going right after them: every call ends before its client
// and channel go, nothing is released on gRPC's own threads, and no helper stays behind.
TEST(SpeechClient, ClientsReleasedWhileTheirCallsRunLeaveNothingBehind) {
  FakeHelperMode mode("responses");
  std::vector<pid_t> pids;
  {
    ActorRuntime runtime(2);
    std::vector<std::shared_ptr<SpeechClient>> clients;
    std::vector<std::shared_ptr<SpeechResponseStream>> streams;
    for (int i = 0; i < 6; ++i) {
      auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper(300ms));
      ASSERT_TRUE(client.has_value());
      pids.push_back((*client)->helperPid());
      streams.push_back(await(runtime, (*client)->startStream(configuration())));
      clients.push_back(std::move(*client));
    }
    for (std::size_t i = 0; i < clients.size(); i += 2) clients[i].reset();
    for (std::size_t i = 1; i < clients.size(); i += 2) {
      EXPECT_EQ(drain(*streams[i], 1).responses.size(), 1u);
      clients[i].reset();
    }
  }
  for (auto pid : pids) EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, 10s));
}

// A consumer slower than the helper gets the newest 100 responses.
TEST(SpeechClient, KeepsTheNewestHundredUnreadResponses) {
  FakeHelperMode mode("burst");
  ActorRuntime runtime(2);
  auto client = SpeechClient::launch(runtime, freePort(), QStringLiteral("apple"), fakeHelper());
  ASSERT_TRUE(client.has_value());
  auto stream = await(runtime, (*client)->startStream(configuration()));
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (stream->droppedCount() < 50 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(stream->droppedCount(), 50u);
  const auto drained = drain(*stream, 100, 2s);
  ASSERT_EQ(drained.responses.size(), 100u);
  EXPECT_EQ(drained.responses.front().transcription().text(), "r50");
  EXPECT_EQ(drained.responses.back().transcription().text(), "r149");
  await(runtime, (*client)->shutdown(std::chrono::steady_clock::now() + 2s));
}
