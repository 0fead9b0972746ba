#include "AudioUtility/PulseFixture.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "support/MemoryControlGroup.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr std::uint64_t kMebibyte = 1024 * 1024;

// Whether the process has ended (gone, or a zombie its parent has not reaped yet).
bool processHasEnded(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return true;
  char text[512];
  const auto got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return true;
  text[got] = '\0';
  const char* close = std::strrchr(text, ')');
  return close == nullptr || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
}

// Takes memory 4 MB at a time until the kernel has killed a process in the group (its events
// file's "oom_kill" count has moved) or it has taken argv[3] MB, then ends and gives it back.
constexpr const char* kMemoryTaker = R"(import sys
events, before, most = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def kills():
    with open(events) as f:
        for line in f:
            if line.startswith("oom_kill "):
                return int(line.split()[1])
    return 0
kept = []
while len(kept) * 4 < most and kills() == before:
    kept.append(b"\x01" * (4 << 20))
)";

// A process in the group that takes up to `most` MB until the kernel has killed one of the
// group's processes, then ends: a group left full would starve the program too, which has to go
// on running to tell what happened. A small program of its own, not a fork of this one: the
// kernel would count this test's memory, shared with a fork, as the taker's size, and kill it
// before the helper. Its id, or -1.
pid_t startMemoryTaker(const MemoryControlGroup& group, std::uint64_t most) {
  const std::string procs = group.processesFile().string();
  const std::string events = group.eventsFile().string();
  const auto killsBefore = group.oomKills();
  if (!killsBefore) return -1;
  const std::string before = std::to_string(*killsBefore);
  const std::string mostText = std::to_string(most / kMebibyte);
  const char* argv[] = {"/usr/bin/python3", "-c", kMemoryTaker, events.c_str(), before.c_str(), mostText.c_str(), nullptr};
  const pid_t child = ::fork();
  if (child != 0) return child;
  char id[32];
  const int length = std::snprintf(id, sizeof id, "%d", static_cast<int>(::getpid()));
  const int fd = ::open(procs.c_str(), O_WRONLY);
  if (fd < 0 || ::write(fd, id, static_cast<std::size_t>(length)) != length) ::_exit(10);
  ::close(fd);
  ::execv(argv[0], const_cast<char* const*>(argv));
  ::_exit(12);
}

// The program started through a shell that first joins `group`.
QStringList joining(const MemoryControlGroup& group) {
  return {QStringLiteral("sh"), QStringLiteral("-c"),
          QStringLiteral("echo $$ > '%1' && exec \"$@\"").arg(QString::fromStdString(group.processesFile().string())),
          QStringLiteral("sh")};
}

// The sanitizer's quarantine of freed memory would otherwise grow toward a group's limit.
QProcessEnvironment withSmallQuarantine(QProcessEnvironment environment) {
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
  return environment;
}

// Stores `channel` on the first input of `device`, heard by a speech helper; the local API's port.
std::uint16_t storeHelperChannel(const TemporaryHome& home, const CommunicationChannel& channel,
                                 const AudioDeviceDescriptor& device) {
  return storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.add(channel);
    configuration.assignInput(device, device.inputChannels.front(), channel.id);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });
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
  ASSERT_TRUE(server.start());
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
  ASSERT_TRUE(server.start());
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
  MemoryControlGroup group;
  if (!group.made()) GTEST_SKIP() << group.why();
  PipeSource source(uniqueName(QStringLiteral("quorvel_memory_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device.has_value());
  TemporaryHome home;
  // The program joins the group before it starts.
  const QStringList inGroup = joining(group);
  const auto environment = withSmallQuarantine(home.environment());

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
  ASSERT_TRUE(group.setLimit(*own + 150 * kMebibyte));

  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Tight");
  port = storeHelperChannel(home, channel, *device);
  RunningApp app(environment, inGroup);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("waitingForMemory"); }, 60s))
      << app.output();
  EXPECT_TRUE(app.said("waits for memory")) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0) << app.output();

  ASSERT_TRUE(group.setLimit(*own + 4096 * kMebibyte));
  EXPECT_TRUE(waitUntil(
      [&] { return helpersOf(app.pid()) == 1 && apiChannelState(port, channel.id) != QStringLiteral("waitingForMemory"); },
      60s))
      << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The kernel kills a channel's speech helper because the program's memory group is full: the
// channel says it lacks memory and waits for memory (log and API) instead of starting the
// helper again in a loop, and starts one by itself once the group has room again.
TEST(MemoryLimitApp, AHelperTheKernelKillsForLackOfMemoryWaitsForMemoryInsteadOfRestarting) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  MemoryControlGroup group;
  if (!group.made()) GTEST_SKIP() << group.why();
  ASSERT_TRUE(group.setLimit(16384 * kMebibyte));
  PipeSource source(uniqueName(QStringLiteral("quorvel_oom_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device.has_value());
  TemporaryHome home;
  const QStringList inGroup = joining(group);
  const auto environment = withSmallQuarantine(home.environment());
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Squeezed");
  const auto port = storeHelperChannel(home, channel, *device);
  // Once outside the group first, so that the files the program, its helper and the model map are
  // read in on this test's account. Read in on the group's, they are all it can reclaim when full:
  // the kernel then takes them from under the running processes and reads them in again, round
  // after round, instead of killing anyone, and the group stalls for minutes.
  {
    RunningApp warm(environment);
    ASSERT_TRUE(warm.launched()) << warm.output();
    ASSERT_TRUE(waitUntil([&] { return capturedByItsChannel(warm.pid(), source.name(), true); }, 60s)) << warm.output();
    ASSERT_TRUE(warm.terminate()) << warm.output();
  }
  RunningApp app(environment, inGroup);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  // The helper has loaded its model once it captures.
  ASSERT_TRUE(waitUntil([&] { return capturedByItsChannel(app.pid(), source.name(), true); }, 60s)) << app.output();
  const auto helpers = helperPidsOf(app.pid());
  ASSERT_EQ(helpers.size(), 1) << app.output();
  const pid_t helper = static_cast<pid_t>(*helpers.begin());
  // Of the group's processes, the kernel picks the helper first when memory runs out.
  {
    QFile score(QStringLiteral("/proc/%1/oom_score_adj").arg(helper));
    ASSERT_TRUE(score.open(QIODevice::ReadOnly));
    EXPECT_EQ(score.readAll().trimmed(), "1000");
  }
  // While memory runs out the program waits, stopped, in the group above, and is back before it
  // can notice, as a busy program would be. In the group, a second kill the kernel may make
  // before the helper's memory is back (a dying sanitized helper frees it slowly) can fall on
  // the program, whose mapped files count in its size though another group holds them.
  const auto above = group.path().parent_path() / "cgroup.procs";
  const auto appId = std::to_string(app.pid());
  ASSERT_EQ(::kill(app.pid(), SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{static_cast<pid_t>(app.pid())};
  ASSERT_TRUE(MemoryControlGroup::writeControlFile(above, appId));
  const auto usage = group.usage();
  ASSERT_TRUE(usage.has_value());
  const auto limit = *usage + 32 * kMebibyte;
  ASSERT_TRUE(group.setLimit(limit));

  const pid_t taker = startMemoryTaker(group, 1024 * kMebibyte);
  ASSERT_GT(taker, 0);
  EXPECT_TRUE(waitUntil([&] { return processHasEnded(helper); }, 60s)) << "the kernel kills the helper";
  // The taker ends at the kill, and the helper's memory is back once its last thread has gone.
  ASSERT_TRUE(waitUntil([&] { return ::waitpid(taker, nullptr, WNOHANG) == taker; }, 60s));
  ASSERT_TRUE(waitUntil([&] { return group.usage().value_or(limit) + 16 * kMebibyte <= limit; }, 60s));
  ASSERT_TRUE(MemoryControlGroup::writeControlFile(group.processesFile(), appId));
  ASSERT_EQ(::kill(app.pid(), SIGCONT), 0);
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("waitingForMemory"); }, 60s))
      << app.output();
  EXPECT_TRUE(app.said("for lack of memory")) << app.output();
  EXPECT_TRUE(app.said("waits for memory")) << app.output();
  EXPECT_FALSE(app.said("ended on its own")) << "no restart in a loop\n" << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0) << app.output();

  // Room again: the channel starts its helper by itself.
  ASSERT_TRUE(group.setLimit(16384 * kMebibyte));
  EXPECT_TRUE(waitUntil(
      [&] { return helpersOf(app.pid()) == 1 && apiChannelState(port, channel.id) != QStringLiteral("waitingForMemory"); },
      60s))
      << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}
