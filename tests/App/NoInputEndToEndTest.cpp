#include "AudioUtility/PulseFixture.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "support/MemoryControlGroup.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The channel's state as the local API reports it: empty when the record has none, nothing
// when the API did not answer.
std::optional<QString> apiChannelState(std::uint16_t port, const QUuid& id) {
  const auto response = apiRequest(port, "GET", "/api/v1/channels/" + QByteArray::fromStdString(UuidRawValue::toStdString(id)));
  if (!response.startsWith("HTTP/1.1 200")) return std::nullopt;
  const auto body = response.mid(response.indexOf("\r\n\r\n") + 4);
  const auto record = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject();
  return record.value(QStringLiteral("state")).toString();
}

class NoInputApp : public ::testing::TestWithParam<bool> {
 protected:
  SpeechEngine engine() const { return GetParam() ? SpeechEngine::apple() : SpeechEngine::apple26(true); }

  // Stores `channel` on the first input of `source`'s device, with this run's
  // engine and the local API on; the API's port.
  std::uint16_t storeChannelOn(const TemporaryHome& home, const PipeSource& source, const CommunicationChannel& channel) {
    const auto device = deviceOf(source);
    EXPECT_TRUE(device.has_value());
    if (!device) return 0;
    return storeApiSettings(home, [&](DataController& writer) {
      SessionConfiguration configuration;
      configuration.add(channel);
      configuration.assignInput(*device, device->inputChannels.front(), channel.id);
      writer.setSpeechEngine(engine());
      writer.setConfiguration(configuration);
    });
  }

  // The environment of a run on a sound server of the test's own, which this process talks
  // to as well: stopping the shared one would stop every test beside it.
  static QProcessEnvironment onItsOwnServer(const TemporaryHome& home, const PrivateSoundServer& server) {
    auto environment = home.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), server.address());
    return environment;
  }
};

}  // namespace

// A source that stops being fed delivers nothing, not even silence: the application says so
// once at info level, its channel's API record carries "noInput", and audio coming again
// clears it (and says so once).
TEST_P(NoInputApp, ASourceThatDeliversNothingShowsAsNoInputUntilAudioReturns) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_dead_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  TemporaryHome home;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Dead input");
  const auto port = storeChannelOn(home, source, channel);
  ASSERT_NE(port, 0);

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  // Nothing is written into the source.
  ASSERT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("noInput"); }, 120s))
      << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("the input delivers nothing"); }, 30s)) << app.output();

  source.writePaced(std::vector<std::int16_t>(16000 * 4, 0), 1600, 100ms);
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QString(); }, 60s)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("again after"); }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// A sound server that hangs (stopped, as by SIGSTOP) is a dead input, not a quiet room, though
// the source goes on being fed: the record says "noInput" and the log says so, and once the
// server runs again the same capture delivers again.
TEST_P(NoInputApp, ASoundServerThatHangsShowsAsNoInputUntilItRunsAgain) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  // This test and the application talk to a server of the test's own: stopping the shared one
  // would stop every test beside it.
  PrivateSoundServer server;
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  ASSERT_TRUE(server.start() && waitUntil([&] { return pactl({QStringLiteral("info")}).has_value(); }, 30s));
  PipeSource source(uniqueName(QStringLiteral("quorvel_hang_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  TemporaryHome home;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Hanging server");
  const auto port = storeChannelOn(home, source, channel);
  ASSERT_NE(port, 0);
  RunningApp app(onItsOwnServer(home, server));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();

  // The server hangs only once the channel's capture is seen to deliver: unfed, the channel
  // reads noInput, and fed, it reads so no more.
  ASSERT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("noInput"); }, 120s))
      << app.output();
  // Silence all along, a piece every 100 ms, on the source's own writer thread.
  source.writePaced(std::vector<std::int16_t>(16000 * 120, 0), 1600, 100ms);
  ASSERT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QString() && app.said("again after"); }, 60s))
      << app.output();

  const auto before = app.outputSize();
  const auto saidSince = [&](const char* text) { return app.outputSince(before).contains(text); };
  const qint64 hung = server.pid();
  ASSERT_GT(hung, 0);
  ::kill(static_cast<pid_t>(hung), SIGSTOP);
  const bool dead = waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("noInput"); }, 60s);
  ::kill(static_cast<pid_t>(hung), SIGCONT);
  EXPECT_TRUE(dead) << app.output();
  EXPECT_TRUE(saidSince("the input delivers nothing")) << app.output();
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QString(); }, 60s)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return saidSince("again after"); }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// A sound server that hangs while a channel starts leaves its requests unanswered for longer
// than libpulse waits: that is a server not there, not a device gone, and once the server runs
// again the channel starts by itself (unfed, it then reads noInput).
TEST_P(NoInputApp, AChannelStartingWhileTheSoundServerHangsStartsOnceItRunsAgain) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PrivateSoundServer server;
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  ASSERT_TRUE(server.start() && waitUntil([&] { return pactl({QStringLiteral("info")}).has_value(); }, 30s));
  PipeSource source(uniqueName(QStringLiteral("quorvel_hang_start_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  TemporaryHome home;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Starting in a hang");
  const auto port = storeChannelOn(home, source, channel);
  ASSERT_NE(port, 0);
  RunningApp app(onItsOwnServer(home, server));
  ASSERT_TRUE(app.launched()) << app.output();
  // The level meter's capture is there first; the channel's start asks the server after it.
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) >= 1; }, 60s)) << app.output();
  const auto hung = static_cast<pid_t>(server.pid());
  ASSERT_GT(hung, 0);
  ::kill(hung, SIGSTOP);
  // The hang lasts until a request of the program's has timed out (libpulse waits 30 s), or
  // as long as that would take when none was under way.
  waitUntil([&] { return app.said("Audio server does not answer"); }, 45s);
  ::kill(hung, SIGCONT);
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("noInput"); }, 120s))
      << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Engines, NoInputApp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Helper" : "InProcess");
                         });

// Inside a memory control group whose limit leaves room for the program but not for a speech
// helper, a helper channel starts none: it says it waits for memory (log and API), and once the
// limit is raised it starts its helper by itself.
TEST(MemoryLimitApp, AHelperChannelWaitsForMemoryInATightGroupAndStartsOnceItIsRaised) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  constexpr std::uint64_t kMB = 1024 * 1024;
  MemoryControlGroup group;
  if (!group.made()) GTEST_SKIP() << group.why();
  PipeSource source(uniqueName(QStringLiteral("quorvel_memory_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device.has_value());
  TemporaryHome home;
  // The program joins the group before it starts.
  const QStringList inGroup{QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("echo $$ > '%1' && exec \"$@\"").arg(QString::fromStdString(group.processesFile().string())),
                            QStringLiteral("sh")};
  auto environment = home.environment();
  // The sanitizer's quarantine of freed memory would otherwise grow toward the limit.
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));

  // What the program itself takes here, learnt without a channel.
  auto port = storeApiSettings(home, [&](DataController& writer) { writer.setSpeechEngine(SpeechEngine::apple()); });
  {
    RunningApp app(environment, inGroup);
    ASSERT_TRUE(app.launched()) << app.output();
    ASSERT_TRUE(apiAnswers(port)) << app.output();
    ASSERT_TRUE(app.terminate()) << app.output();
  }
  const auto own = group.peak();
  ASSERT_TRUE(own.has_value());
  // A helper needs 100 MB beyond the 256 MB kept free: 150 MB over the program's own is too little.
  ASSERT_TRUE(group.setLimit(*own + 150 * kMB));

  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Tight");
  port = storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.add(channel);
    configuration.assignInput(*device, device->inputChannels.front(), channel.id);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });
  RunningApp app(environment, inGroup);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("waitingForMemory"); }, 60s))
      << app.output();
  EXPECT_TRUE(app.said("waits for memory")) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0) << app.output();

  ASSERT_TRUE(group.setLimit(*own + 4096 * kMB));
  EXPECT_TRUE(waitUntil(
      [&] { return helpersOf(app.pid()) == 1 && apiChannelState(port, channel.id) != QStringLiteral("waitingForMemory"); },
      60s))
      << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}
