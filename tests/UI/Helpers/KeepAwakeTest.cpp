#include "FakeInhibitServices.h"
#include "UI/Helpers/IdleTimerManager.h"
#include "UI/Helpers/KeepAwake.h"

#include "Logging/Logging.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace quorvel {
namespace {

using test::FakeLogin1;
using test::FakeScreenSaver;
using test::ServiceOnBus;
using test::waitUntil;

class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS", "The test session bus");
    address_ = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    logSink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
    Logging::logger("Keep Awake")->sinks().push_back(logSink_);
  }
  void TearDown() override {
    auto& sinks = Logging::logger("Keep Awake")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), logSink_), sinks.end());
    for (const auto& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
  }

  // A client connection to the session bus of its own (the one the application would use).
  QDBusConnection sessionClient() {
    connectionNames_ << QUuid::createUuid().toString();
    return QDBusConnection::connectToBus(address_, connectionNames_.back());
  }
  static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("quorvel-no-bus")); }

  QString address_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> logSink_;
  QStringList connectionNames_;
};

// The system bus may try to start a login manager it lists but cannot run: its answer can take
// the whole D-Bus call timeout (25 s), so the waits for "unavailable" are bounded well past it.
constexpr auto kPastTheCallTimeout = std::chrono::seconds(90);

TEST_F(KeepAwakeTest, WithoutAnInhibitServiceItIsLoggedAsUnavailable) {
  // The buses of the test services: no screen saver on the session bus, no logind on the system bus.
  QDBusConnection system = QDBusConnection::systemBus();
  KeepAwake keepAwake(sessionClient(), system);
  keepAwake.setEnabled(true);
  EXPECT_EQ(keepAwake.state(), KeepAwake::State::requesting);
  ASSERT_TRUE(waitUntil([&] { return keepAwake.state() == KeepAwake::State::unavailable; }, kPastTheCallTimeout));
  EXPECT_EQ(keepAwake.mechanism(), KeepAwake::Mechanism::none);
  EXPECT_NE(log_.str().find("Keeping the computer awake is unavailable"), std::string::npos) << log_.str();

  keepAwake.setEnabled(false);
  EXPECT_EQ(keepAwake.state(), KeepAwake::State::off);
  // Asking again tries again.
  keepAwake.setEnabled(true);
  EXPECT_TRUE(waitUntil([&] { return keepAwake.state() == KeepAwake::State::unavailable; }, kPastTheCallTimeout));
}

TEST_F(KeepAwakeTest, ScreenSaverInhibitionIsTakenAndGivenBackWithItsCookie) {
  FakeScreenSaver screenSaver;
  ServiceOnBus service(address_, KeepAwake::kScreenSaverService, KeepAwake::kScreenSaverPath, &screenSaver);
  ASSERT_TRUE(service.registered());

  QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
  KeepAwake keepAwake(sessionClient(), noBus());
  keepAwake.setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return keepAwake.state() == KeepAwake::State::active; }));
  EXPECT_EQ(keepAwake.mechanism(), KeepAwake::Mechanism::screenSaver);
  ASSERT_EQ(screenSaver.cookies.size(), 1u);
  EXPECT_EQ(screenSaver.inhibitCallers, QStringList{QStringLiteral("Quorvel")});

  keepAwake.setEnabled(false);
  EXPECT_EQ(keepAwake.state(), KeepAwake::State::off);
  ASSERT_TRUE(waitUntil([&] { return screenSaver.released.size() == 1; }));
  EXPECT_EQ(screenSaver.released[0], screenSaver.cookies[0]);

  // Switched on and off again before the service answers: the late cookie is given back.
  keepAwake.setEnabled(true);
  keepAwake.setEnabled(false);
  ASSERT_TRUE(waitUntil([&] { return screenSaver.released.size() == 2; }));
  EXPECT_EQ(screenSaver.released[1], screenSaver.cookies[1]);
  EXPECT_EQ(keepAwake.state(), KeepAwake::State::off);

  // An inhibition still held when the object goes away is given back too.
  {
    KeepAwake shortLived(sessionClient(), noBus());
    shortLived.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return shortLived.state() == KeepAwake::State::active; }));
  }
  ASSERT_TRUE(waitUntil([&] { return screenSaver.released.size() == 3; }));
  EXPECT_EQ(screenSaver.released[2], screenSaver.cookies[2]);
}

TEST_F(KeepAwakeTest, Login1InhibitionIsHeldUntilSwitchedOff) {
  // Where the session has no screen saver, logind's sleep inhibitor is used. The fake stands
  // on the test session bus, handed in as the system bus.
  FakeLogin1 login1;
  ServiceOnBus service(address_, KeepAwake::kLogin1Service, KeepAwake::kLogin1Path, &login1);
  ASSERT_TRUE(service.registered());

  KeepAwake keepAwake(sessionClient(), sessionClient());
  keepAwake.setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return keepAwake.state() == KeepAwake::State::active; }));
  EXPECT_EQ(keepAwake.mechanism(), KeepAwake::Mechanism::login1);
  EXPECT_EQ(login1.whats, QStringList{QStringLiteral("idle:sleep")});
  EXPECT_EQ(login1.modes, QStringList{QStringLiteral("block")});
  ASSERT_EQ(login1.readEnds.size(), 1u);
  EXPECT_FALSE(FakeLogin1::released(login1.readEnds[0]));

  keepAwake.setEnabled(false);
  EXPECT_TRUE(waitUntil([&] { return FakeLogin1::released(login1.readEnds[0]); }));
}

TEST_F(KeepAwakeTest, FollowsThePreferenceFromStartAndOnChange) {
  FakeScreenSaver screenSaver;
  ServiceOnBus service(address_, KeepAwake::kScreenSaverService, KeepAwake::kScreenSaverPath, &screenSaver);
  ASSERT_TRUE(service.registered());
  QTemporaryDir dir;
  QSettings settings(dir.filePath("defaults.ini"), QSettings::IniFormat);
  settings.setValue(IdleTimerManager::kSettingsKey, true);

  IdleTimerManager manager(settings);
  KeepAwake keepAwake(sessionClient(), noBus());
  bindKeepAwake(manager, keepAwake);
  ASSERT_TRUE(waitUntil([&] { return keepAwake.state() == KeepAwake::State::active; }));
  manager.setPreventDeviceSleep(false);
  EXPECT_EQ(keepAwake.state(), KeepAwake::State::off);
  EXPECT_TRUE(waitUntil([&] { return screenSaver.released.size() == 1; }));
}

}  // namespace
}  // namespace quorvel
