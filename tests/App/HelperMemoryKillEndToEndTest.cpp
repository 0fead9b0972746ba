#include "AudioUtility/PulseFixture.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "support/MemoryControlGroup.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;

std::optional<QString> channelStateFromApi(std::uint16_t port, const QUuid& id) {
  const auto response =
      apiRequest(port, "GET", "/api/v1/channels/" + QByteArray::fromStdString(UuidRawValue::toStdString(id)));
  if (!response.startsWith("HTTP/1.1 200")) return std::nullopt;
  const auto body = response.mid(response.indexOf("\r\n\r\n") + 4);
  return QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("state")).toString();
}

// Whether the process has ended (gone, or a zombie its parent has not reaped yet). Plain
// system calls only: a child forked from this threaded process uses it too.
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

// A process in the group that takes memory 4 MB at a time until `victim` has ended (or it has
// taken `most`), then ends and gives it back: a group left full would starve the program too,
// which has to go on running to tell what happened. Its id, or -1.
pid_t startMemoryTaker(const MemoryControlGroup& group, pid_t victim, std::uint64_t most) {
  const std::string procs = group.processesFile().string();
  const pid_t child = ::fork();
  if (child != 0) return child;
  char id[32];
  const int length = std::snprintf(id, sizeof id, "%d", static_cast<int>(::getpid()));
  const int fd = ::open(procs.c_str(), O_WRONLY);
  if (fd < 0 || ::write(fd, id, static_cast<std::size_t>(length)) != length) ::_exit(10);
  ::close(fd);
  // After the helper, the kernel ends this rather than the program, should the helper's
  // memory not be free yet when this takes more.
  const int score = ::open("/proc/self/oom_score_adj", O_WRONLY);
  if (score < 0 || ::write(score, "999", 3) != 3) ::_exit(11);
  ::close(score);
  for (std::uint64_t taken = 0; taken < most && !processHasEnded(victim); taken += 4 * kMebibyte) {
    void* block = ::mmap(nullptr, 4 * kMebibyte, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block != MAP_FAILED) std::memset(block, 1, 4 * kMebibyte);
  }
  ::_exit(0);
}

}  // namespace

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
  const QStringList inGroup{QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("echo $$ > '%1' && exec \"$@\"").arg(QString::fromStdString(group.processesFile().string())),
                            QStringLiteral("sh")};
  auto environment = home.environment();
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Squeezed");
  const auto port = storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.add(channel);
    configuration.assignInput(*device, device->inputChannels.front(), channel.id);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });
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
  const auto usage = group.usage();
  ASSERT_TRUE(usage.has_value());
  ASSERT_TRUE(group.setLimit(*usage + 32 * kMebibyte));

  const pid_t taker = startMemoryTaker(group, helper, 1024 * kMebibyte);
  ASSERT_GT(taker, 0);
  EXPECT_TRUE(waitUntil([&] { return processHasEnded(helper); }, 60s)) << "the kernel kills the helper";
  EXPECT_TRUE(waitUntil([&] { return channelStateFromApi(port, channel.id) == QStringLiteral("waitingForMemory"); }, 60s))
      << app.output();
  EXPECT_TRUE(app.said("for lack of memory")) << app.output();
  EXPECT_TRUE(app.said("waits for memory")) << app.output();
  EXPECT_FALSE(app.said("ended on its own")) << "no restart in a loop\n" << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0) << app.output();

  // Room again: the channel starts its helper by itself.
  ::kill(taker, SIGKILL);
  ::waitpid(taker, nullptr, 0);
  ASSERT_TRUE(group.setLimit(16384 * kMebibyte));
  EXPECT_TRUE(waitUntil(
      [&] { return helpersOf(app.pid()) == 1 && channelStateFromApi(port, channel.id) != QStringLiteral("waitingForMemory"); },
      60s))
      << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}
