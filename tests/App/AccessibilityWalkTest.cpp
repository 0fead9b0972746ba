#include "AccessibleDesktop.h"
#include "AudioUtility/PulseFixture.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// The main road by keyboard alone, read as a screen reader reads it: a real AT-SPI client
// (tests/App/AccessibilityWalk.py) presses the keys (New Channel, its name and input, the
// transcript, a keyword, Settings, a new automation, the routing matrix, the Activity Log) and
// checks each focused control and every control on the way has a name and a role, and each
// window opened reads as a window (a frame). In each appearance a user may have stored: the
// platform's (none stored), dark and light.
class AccessibilityWalk : public ::testing::TestWithParam<int> {};

TEST_P(AccessibilityWalk, TheMainRoadWorksByKeyboardAndEveryControlOnItIsNamed) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const QString input = uniqueName(QStringLiteral("quorvel_walk_"));
  PipeSource source(input, 1, 16000, input);
  ASSERT_TRUE(source.loaded());

  AccessibleDesktop desktop;
  ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
  TemporaryHome home;
  if (GetParam() != 0) {
    QSettings settings(home.settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("appearance"), GetParam());
  }
  RunningApp app(desktop.joined(home.environment()));
  ASSERT_TRUE(app.launched()) << app.output();

  QProcess walk;
  walk.setProcessEnvironment(desktop.joined(QProcessEnvironment::systemEnvironment()));
  walk.setProcessChannelMode(QProcess::MergedChannels);
  walk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/App/AccessibilityWalk.py"),
                                                   QString::number(app.pid()), input});
  // A hang bound: the walk takes seconds on a quiet machine and has taken minutes on a loaded one.
  const bool finished = walk.waitForFinished(600'000);
  if (!finished) walk.kill(), walk.waitForFinished(10000);
  const std::string output = walk.readAll().toStdString();
  EXPECT_TRUE(finished) << "the walk did not finish\n" << output;
  EXPECT_EQ(walk.exitCode(), 0) << output;
  EXPECT_NE(output.find("walk held"), std::string::npos) << output;
  EXPECT_TRUE(app.terminate()) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Appearances, AccessibilityWalk, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Dark" : info.param == 2 ? "Light" : "System");
                         });
