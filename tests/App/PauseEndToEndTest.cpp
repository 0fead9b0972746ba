#include "AudioUtility/PulseFixture.h"
#include "PacedSpeech.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

// A channel on the helper engine while one of its two processes is stopped with SIGSTOP for
// 5 s in the middle of a command, its source speaking on (the command every 3.79 s, at the pace
// of real time). The application stopped is a pause, not a hang: its helper went on hearing,
// so afterwards the same helper goes on and the command spoken across the pause is transcribed
// whole. The helper stopped while the application runs is a hang: the application ends it and
// a new helper hears the commands that follow.
namespace {

struct ProcessPause {
  const char* name;
  bool stopsHelper;
};

void PrintTo(const ProcessPause& pause, std::ostream* os) { *os << pause.name; }

bool isCommand(const QString& text) {
  return text.contains(QStringLiteral("go forward")) && text.contains(QStringLiteral("meters"));
}

class APausedProcess : public ::testing::TestWithParam<ProcessPause> {};

}  // namespace

TEST_P(APausedProcess, KeepsTheHelperOnlyWhenItWentOnAnswering) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const auto& pause = GetParam();
  PipeSource source(uniqueName(QStringLiteral("quorvel_pause_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&source}, SpeechEngine::apple());
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto environment = home.environment();
  environment.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 1; }, 60s)) << app.output();
  // The channel hears before anything is paused.
  const auto heardSoFar = [&] {
    int count = 0;
    for (const auto& entry : readEcho(echo)) count += entry.channel == channels[0].id && isCommand(entry.text);
    return count;
  };
  ASSERT_TRUE(speakCommandUntil(source, [&] { return heardSoFar() > 0; })) << app.output();
  const qint64 helper = *helperPidsOf(app.pid()).begin();
  const qint64 paused = pause.stopsHelper ? helper : app.pid();
  // The stopped helper is replaced and reaped before it is continued: its id may be another's by then.
  auto signalPaused = [&](int signal) {
    if (pause.stopsHelper) return signalHelper(app.pid(), paused, signal);
    ::kill(static_cast<pid_t>(paused), signal);
  };

  PacedSpeech speech(source, commandFollowedBySilence(1.0), true);
  const double period = speech.soundSeconds();
  const std::size_t entriesBefore = readEcho(echo).size();
  // Stopped in the middle of the first command's words, continued 5 s later by the feed's clock;
  // a stopped helper only once it was replaced, so that what is checked is the hang it was.
  constexpr double kStopAt = 1.0, kContinueAt = 6.0;
  bool stopped = false, continued = false, replaced = false;
  bool acrossThePause = false;        // the first command, heard whole
  std::optional<int> heardAfterwards;  // a later command, spoken after the pause
  while (speech.elapsed() < 120 && !heardAfterwards) {
    speech.feed();
    if (!stopped && speech.elapsed() >= kStopAt) {
      signalPaused(SIGSTOP);
      stopped = true;
    }
    spinEventLoop(50ms);
    if (pause.stopsHelper && stopped && !replaced) {
      const auto helpers = helperPidsOf(app.pid());
      replaced = !helpers.isEmpty() && !helpers.contains(helper);
    }
    if (stopped && !continued && speech.elapsed() >= kContinueAt && (replaced || !pause.stopsHelper)) {
      signalPaused(SIGCONT);
      continued = true;
    }
    if (!continued) continue;
    const auto entries = readEcho(echo);
    for (std::size_t e = entriesBefore; e < entries.size(); ++e) {
      if (entries[e].channel != channels[0].id || !isCommand(entries[e].text)) continue;
      const int command = static_cast<int>(std::floor(speech.at(entries[e].date) / period));
      if (command == 0) acrossThePause = true;
      // Spoken wholly after the continue: by then the application has checked its helper's
      // answers many times since it ran again.
      if (command * period > kContinueAt + 1) heardAfterwards = command;
    }
  }
  ASSERT_TRUE(continued) << "the stopped helper is never replaced\n" << app.output();
  EXPECT_TRUE(heardAfterwards) << "the channel hears after the pause\n" << app.output();
  const auto helpers = helperPidsOf(app.pid());
  if (pause.stopsHelper) {
    EXPECT_TRUE(app.said("stopped answering and is ended")) << app.output();
    // Ended by the program for its hang: said once, at error level; its end is no surprise.
    EXPECT_FALSE(app.said("ended unexpectedly")) << app.output();
    EXPECT_FALSE(helpers.contains(helper)) << app.output();
  } else {
    EXPECT_EQ(helpers, QSet<qint64>{helper}) << "the helper that went on answering is kept\n" << app.output();
    EXPECT_FALSE(app.said("is ended")) << app.output();
    EXPECT_TRUE(app.said("ran late or after the machine slept")) << "the pause is seen as one\n" << app.output();
    EXPECT_TRUE(acrossThePause) << "the command spoken across the pause is transcribed whole\n" << app.output();
  }
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0);
}

INSTANTIATE_TEST_SUITE_P(Pauses, APausedProcess,
                         ::testing::Values(ProcessPause{"ApplicationStopped", false},
                                           ProcessPause{"HelperStopped", true}),
                         [](const auto& info) { return std::string(info.param.name); });
