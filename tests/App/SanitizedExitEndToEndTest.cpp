#include "App/RunningApplication.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_SANITIZED 1
#endif
#endif

// A sanitized program run by hand, without the test suite's leak suppressions, ends with
// status 0 when asked to quit while it shares: what third-party libraries keep for the
// process's life is suppressed by the program itself.
TEST(SanitizedExit, ASanitizedProgramQuitsCleanlyWithoutTheSuitesSuppressions) {
#ifndef QUORVEL_TEST_SANITIZED
  GTEST_SKIP() << "the programs are not built with the sanitizers";
#else
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  TemporaryHome home;
  const auto port = freePort<QTcpServer>();
  writeStoredSettings(home, [port](DataController& writer) {
    // It shares a channel and listens to it by name, as a machine heard on itself would: name
    // look-ups leave what gRPC's resolver keeps for the process's life.
    CommunicationChannel stage(QUuid::createUuid());
    stage.name = QStringLiteral("Stage");
    stage.source = LocalAudioSource{std::nullopt, std::nullopt, true, QString()};
    CommunicationChannel heard(QUuid::createUuid());
    heard.name = QStringLiteral("Heard");
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("localhost"), port});
    source.channelID = UuidRawValue::toText(stage.id);
    heard.source = source;
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Publisher"));
    configuration.add(stage);
    configuration.add(heard);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("Leak Check");
    network.port = port;
    writer.setNetworkSettings(network);
  });
  QProcessEnvironment environment = home.environment();
  environment.remove(QStringLiteral("LSAN_OPTIONS"));
  // Reports on the program's own output, where the test shows them.
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:detect_stack_use_after_return=0"));
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  // Sharing is on once the machine is announced.
  ASSERT_TRUE(waitUntil([&] { return app.said("Bonjour service advertised: Leak Check"); }, 60s)) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Network stream connected for Heard"); }, 60s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(app.exitStatus(), std::optional<int>(0));
#endif
}

}  // namespace
}  // namespace quorvel::test
