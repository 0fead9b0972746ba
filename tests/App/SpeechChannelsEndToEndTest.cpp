#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/PulseFixture.h"
#include "PacedSpeech.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "RunningApplication.h"
#include "support/HeldModel.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

#include <unistd.h>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

// The speech channels of the built application: the language found under a desktop locale
// with fresh settings, entries dated at their speech, channels that come back after their
// helper or their device went, and a quit that leaves no helper.
namespace {

// A second of silence, the command "go forward ten meters", then two seconds of silence,
// written at the pace of real time so that the source captures it as it would a voice.
constexpr double kCommandFrom = 1.0;
constexpr double kSilenceAfterSpeaking = 2.0;
PacedSpeech speak(PipeSource& source) {
  static const auto samples = [] {
    std::vector<std::int16_t> s(PacedSpeech::kRate, 0);
    const auto command = commandFollowedBySilence(kSilenceAfterSpeaking);
    s.insert(s.end(), command.begin(), command.end());
    return s;
  }();
  PacedSpeech speech(source, samples, false);
  while (speech.feed()) spinEventLoop(50ms);
  return speech;
}

// How many finished entries of `channel` heard the command.
int heardCommands(const QString& echo, const QUuid& channel) {
  int count = 0;
  for (const auto& entry : readEcho(echo)) {
    if (entry.channel == channel && entry.text.contains(QStringLiteral("forward")) &&
        entry.text.contains(QStringLiteral("meters"))) {
      ++count;
    }
  }
  return count;
}

// Speaks until the channel's count of heard commands grows; true when it did.
bool speakUntilHeard(PipeSource& source, const QString& echo, const QUuid& channel) {
  const int before = heardCommands(echo, channel);
  return speakCommandUntil(source, [&] { return heardCommands(echo, channel) > before; });
}

QProcessEnvironment appEnvironment(const TemporaryHome& home, const QString& echo) {
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  return env;
}

class SpeechChannelsApp : public ::testing::TestWithParam<bool> {
 protected:
  SpeechEngine engine() const { return GetParam() ? SpeechEngine::apple() : SpeechEngine::apple26(true); }
  bool helperEngine() const { return GetParam(); }
};

}  // namespace

// A British desktop with fresh settings (no language chosen anywhere): the channel
// recognises English with the installed US English model on both engines, and after the
// source was silent (delivered nothing) for a while, the entry is dated when the speech began.
TEST_P(SpeechChannelsApp, ABritishDesktopHearsEnglishAndEntriesAreDatedAtTheirSpeech) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_gb_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&source}, engine());
  ASSERT_EQ(channels.size(), 1u);
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto env = appEnvironment(home, echo);
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) env.insert(QString::fromLatin1(name), QStringLiteral("en_GB.UTF-8"));
  env.remove(QStringLiteral("LANGUAGE"));

  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return capturedByItsChannel(app.pid(), source.name(), helperEngine()); }, 120s))
      << app.output();
  if (helperEngine()) {
    EXPECT_EQ(helpersOf(app.pid()), 1) << app.output();
  }

  // The source delivers nothing for a while (the channel's media time falls behind the
  // clock), then silence and the speech.
  spinEventLoop(20s);
  ASSERT_TRUE(capturedByItsChannel(app.pid(), source.name(), helperEngine())) << app.output();
  const auto speech = speak(source);
  ASSERT_TRUE(waitUntil([&] { return heardCommands(echo, channels[0].id) > 0; }, 60s)) << app.output();
  const auto entries = readEcho(echo);
  ASSERT_FALSE(entries.empty());
  const auto& entry = entries.front();
  EXPECT_TRUE(entry.text.contains(QStringLiteral("go forward"))) << entry.text.toStdString();
  // Dated within its command's sound, not when it was recognised nor by the media time.
  const double at = speech.at(entry.date);
  std::printf("entry dated %.3f s into what was written, its command's sound from %.2f s to %.2f s\n", at,
              kCommandFrom, kCommandFrom + commandSeconds());
  EXPECT_GE(at, kCommandFrom) << "the entry carries the time its speech began";
  EXPECT_LE(at, kCommandFrom + commandSeconds()) << "the entry carries the time its speech began";
  EXPECT_FALSE(app.said("Unable to resolve locale")) << app.output();
  if (!helperEngine()) {
    EXPECT_EQ(helpersOf(app.pid()), 0) << "the in-process engine starts no helper";
  }
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0);
}

// A channel whose source goes away starts nothing while it is gone (no helper) and comes back
// by itself when the source returns.
TEST_P(SpeechChannelsApp, AChannelWhoseSourceIsUnloadedAndLoadedAgainResumes) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const QString name = uniqueName(QStringLiteral("quorvel_unplug_"));
  std::optional<PipeSource> source;
  source.emplace(name, 1, 16000);
  ASSERT_TRUE(source->loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(name).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&*source}, engine());
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  RunningApp app(appEnvironment(home, echo));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(name) >= 1; }, 60s)) << app.output();
  ASSERT_TRUE(speakUntilHeard(*source, echo, channels[0].id)) << app.output();

  source.reset();  // unloaded
  EXPECT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 0; }, 30s))
      << "no helper runs for a channel without its device\n" << app.output();
  spinEventLoop(5s);
  EXPECT_EQ(helpersOf(app.pid()), 0) << "and none is started while it waits";

  source.emplace(name, 1, 16000);
  ASSERT_TRUE(source->loaded());
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(name) >= 1; }, 60s)) << app.output();
  EXPECT_TRUE(speakUntilHeard(*source, echo, channels[0].id)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The source stops delivering in the middle of the command ("go forward te…") and stays silent
// (nothing written, the pipe still open): the stalled-audio watch finishes the entry while no
// audio comes, instead of leaving it in progress until audio resumes. (How long that takes is
// measured by bench_recovery_timing.)
TEST_P(SpeechChannelsApp, AnEntryWhoseSourceStallsIsFinishedPromptly) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_stall_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&source}, engine());
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  RunningApp app(appEnvironment(home, echo));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) >= 1; }, 60s)) << app.output();
  ASSERT_TRUE(speakUntilHeard(source, echo, channels[0].id)) << app.output();
  const std::size_t before = readEcho(echo).size();

  // Half a second of silence, then the command cut in its third word, at the pace of speech.
  std::vector<std::int16_t> cut(8000, 0);
  const auto command = readSamples(goForwardRawPath());
  cut.insert(cut.end(), command.begin(), command.begin() + static_cast<std::ptrdiff_t>(command.size() * 11 / 20));
  const auto mark = app.outputSize();
  PacedSpeech speech(source, cut, false);
  while (speech.feed()) spinEventLoop(50ms);
  // The cut command's entry (one finished before the cut, of the speech before, is dated
  // before it).
  const auto finished = [&] {
    const auto entries = readEcho(echo);
    for (std::size_t e = before; e < entries.size(); ++e) {
      if (entries[e].channel == channels[0].id && speech.at(entries[e].date) >= 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(finished, 60s)) << "the entry stays in progress\n" << app.output();
  // The helper's log lines reach the application's output a moment after its results.
  EXPECT_TRUE(waitUntil([&] { return app.outputSince(mark).contains("in an utterance; finalizing it"); }, 30s))
      << "the stalled-audio watch finished it\n" << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeechChannelsApp, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "HelperProcesses" : "InProcess"; });

// Whether this test may hide /etc/hosts from a program (a mount namespace of its own).
bool mayHideTheHostsFile() {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("mount --bind /dev/null /etc/hosts")});
  return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// A machine without a hosts file (a bare root, a minimal container) cannot resolve "localhost":
// the application and its helper still find each other.
TEST(SpeechChannelsApp, AHelperChannelHearsWhereLocalhostHasNoAddress) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  if (!mayHideTheHostsFile()) GTEST_SKIP() << "this machine allows no mount namespace (unshare --mount failed)";
  PipeSource source(uniqueName(QStringLiteral("quorvel_nohosts_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&source}, SpeechEngine::apple());
  ASSERT_EQ(channels.size(), 1u);
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  const QStringList withoutHosts{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("sh"),
                                 QStringLiteral("-c"),
                                 QStringLiteral("mount --bind /dev/null /etc/hosts && exec \"$0\"")};
  RunningApp app(appEnvironment(home, echo), withoutHosts);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(speakUntilHeard(source, echo, channels[0].id)) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 1) << "the first helper answered; none was started again\n" << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Helpers killed with SIGKILL, one and then all: their channels start new helpers by
// themselves and hear again.
TEST(SpeechChannelsApp, ChannelsComeBackAfterTheirHelpersAreKilled) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource first(uniqueName(QStringLiteral("quorvel_kill_a_")), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_kill_b_")), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&first, &second}, SpeechEngine::apple());
  ASSERT_EQ(channels.size(), 2u);
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  RunningApp app(appEnvironment(home, echo));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 2; }, 60s)) << app.output();
  ASSERT_TRUE(speakUntilHeard(first, echo, channels[0].id)) << app.output();

  // Killed: the sources go on speaking the command (every 3.6 s, at the pace of real time,
  // as a speaker who keeps talking) while the channels come back. For each killed channel,
  // measured from the moment its new helper runs: when that helper captures its source, the
  // channel's first finished entry, and its first entry with the whole command.
  auto killAndHearAgain = [&](const QSet<qint64>& victims) {
    const auto command = commandFollowedBySilence(1.0);
    const std::size_t entriesBefore = readEcho(echo).size();
    PipeSource* sources[2] = {&first, &second};
    const auto helpersBefore = helperPidsOf(app.pid());
    bool killed[2];
    for (int i = 0; i < 2; ++i) killed[i] = captureProcessesOf(sources[i]->name()).intersects(victims);
    ASSERT_EQ(static_cast<qsizetype>(killed[0]) + killed[1], victims.size()) << "each helper captures one source";
    for (auto pid : victims) ::kill(static_cast<pid_t>(pid), SIGKILL);
    PacedSpeech speech[2] = {{first, command, true}, {second, command, true}};
    QHash<qint64, double> newHelpers;  // pid -> when it was first seen
    std::optional<double> started[2], capturing[2], entry[2], whole[2];
    // A channel whose helper lives hears on meanwhile.
    const auto done = [&](int i) { return whole[i] && (!killed[i] || capturing[i]); };
    while (speech[0].elapsed() < 90 && !(done(0) && done(1))) {
      for (auto& s : speech) s.feed();
      spinEventLoop(50ms);
      const auto now = speech[0].elapsed();
      for (auto pid : helperPidsOf(app.pid())) {
        if (!helpersBefore.contains(pid) && !newHelpers.contains(pid)) newHelpers.insert(pid, now);
      }
      const auto entries = readEcho(echo);
      for (int i = 0; i < 2; ++i) {
        if (killed[i] && !capturing[i]) {
          for (auto pid : captureProcessesOf(sources[i]->name())) {
            if (newHelpers.contains(pid)) {
              started[i] = newHelpers.value(pid);
              capturing[i] = now;
            }
          }
        }
        for (std::size_t e = entriesBefore; e < entries.size(); ++e) {
          if (entries[e].channel != channels[i].id) continue;
          if (!entry[i]) entry[i] = now;
          if (!whole[i] && entries[e].text.contains(QStringLiteral("forward")) &&
              entries[e].text.contains(QStringLiteral("meters"))) {
            whole[i] = now;
          }
        }
      }
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(whole[i]) << "channel " << i + 1 << " hears again\n" << app.output();
      if (!killed[i]) continue;
      EXPECT_TRUE(capturing[i]) << "a new helper captures channel " << i + 1 << "'s source\n" << app.output();
      if (!started[i]) continue;
      const auto since = [&](const std::optional<double>& at) { return at ? *at - *started[i] : -1.0; };
      std::printf("%lld helper(s) killed, channel %d: its new helper %.1f s after the kill; from then on, capture "
                  "again after %.1f s, a finished entry after %.1f s, the whole command after %.1f s\n",
                  static_cast<long long>(victims.size()), i + 1, *started[i], since(capturing[i]),
                  since(entry[i]), since(whole[i]));
    }
  };
  const auto helpers = helperPidsOf(app.pid());
  QSet<qint64> one;
  one.insert(*helpers.begin());
  killAndHearAgain(one);
  killAndHearAgain(helperPidsOf(app.pid()));
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0);
}

// A process that captures a channel's source is stopped with SIGSTOP while the source goes on
// speaking (the command every 3.79 s, at the pace of real time), just before the first command
// or in its middle. A helper left stopped answers nothing: the application notices, ends it
// and starts a new one as for a killed helper. One continued within the hang limit, or the
// application itself on the in-process engine, catches up on what it missed, an utterance
// under way at the stop whole. Either way the channel hears again and every entry is dated
// within the sound of the command it heard, whenever it was recognised, never in the silence
// between commands (how close to the command's first sound is measured by
// bench_recovery_timing, on a machine that is not loaded).
struct ProcessStop {
  const char* name;
  bool helperEngine;
  std::chrono::milliseconds stoppedAt;  // into the speaking
  std::optional<std::chrono::milliseconds> continuedAt;  // left stopped when absent
};

void PrintTo(const ProcessStop& stop, std::ostream* os) { *os << stop.name; }

class AStoppedProcess : public ::testing::TestWithParam<ProcessStop> {};

TEST_P(AStoppedProcess, HearsAgainAndDatesEveryEntryAtItsSpeech) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const auto& stop = GetParam();
  PipeSource source(uniqueName(QStringLiteral("quorvel_sigstop_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels =
      storeChannels(home, {&source}, stop.helperEngine ? SpeechEngine::apple() : SpeechEngine::apple26(true));
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  RunningApp app(appEnvironment(home, echo));
  ASSERT_TRUE(app.launched()) << app.output();
  if (stop.helperEngine) {
    ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 1; }, 60s)) << app.output();
  } else {
    ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) >= 1; }, 60s)) << app.output();
  }
  ASSERT_TRUE(speakUntilHeard(source, echo, channels[0].id)) << app.output();
  const qint64 stopped = stop.helperEngine ? *helperPidsOf(app.pid()).begin() : app.pid();
  auto signalStopped = [&](int signal) {
    if (stop.helperEngine) return signalHelper(app.pid(), stopped, signal);
    ::kill(static_cast<pid_t>(stopped), signal);
  };

  PacedSpeech speech(source, commandFollowedBySilence(1.0), true);
  const double period = speech.soundSeconds();
  const std::size_t entriesBefore = readEcho(echo).size();
  bool wasStopped = false, continued = false, replaced = false;
  std::optional<double> heard;
  // Speaking goes on a while after the channel hears again, for more entries to date; the
  // bound only ends a run that hangs.
  while (speech.elapsed() < 120 && !(heard && speech.elapsed() > *heard + 8)) {
    speech.feed();
    if (!wasStopped && speech.elapsed() * 1000 >= static_cast<double>(stop.stoppedAt.count())) {
      signalStopped(SIGSTOP);
      wasStopped = true;
    }
    if (stop.continuedAt && !continued && speech.elapsed() * 1000 >= static_cast<double>(stop.continuedAt->count())) {
      signalStopped(SIGCONT);
      continued = true;
    }
    spinEventLoop(50ms);
    if (stop.helperEngine && !replaced) {
      const auto helpers = helperPidsOf(app.pid());
      replaced = !helpers.isEmpty() && !helpers.contains(stopped);
    }
    if ((replaced || continued) && !heard) {
      const auto entries = readEcho(echo);
      for (std::size_t e = entriesBefore; e < entries.size(); ++e) {
        if (entries[e].channel == channels[0].id && entries[e].text.contains(QStringLiteral("meters"))) {
          heard = speech.elapsed();
        }
      }
    }
  }
  if (!stop.continuedAt) signalStopped(SIGKILL);  // should it still be there
  EXPECT_TRUE(heard) << "the channel hears again\n" << app.output();
  if (stop.continuedAt) {
    EXPECT_FALSE(replaced) << "a helper stopped for less than the hang limit goes on\n" << app.output();
  } else {
    EXPECT_TRUE(app.said("stopped answering")) << app.output();
    EXPECT_TRUE(replaced) << "a new helper replaces the stopped one\n" << app.output();
  }
  // Each entry against the command whose period holds its date: within that command's
  // sound, from its first sample to its last. A new helper hears a command already under way
  // when it appeared only from where it began listening, perhaps its last word, and dates
  // that entry there: still within the command's sound.
  bool wholeWhileStopped = false;  // the command spoken while the process was stopped
  int dated = 0;
  const auto entries = readEcho(echo);
  for (std::size_t e = entriesBefore; e < entries.size(); ++e) {
    if (entries[e].channel != channels[0].id) continue;
    const double at = speech.at(entries[e].date);
    // The speech that was heard before ended with two seconds of silence; an entry of it may
    // be finished only now.
    if (at < -kSilenceAfterSpeaking) continue;
    const double command = std::floor(at / period);
    const double into = at - command * period;
    const auto& text = entries[e].text;
    std::printf("%s: \"%s\" dated %.2f s into command %d\n", stop.name, qPrintable(text), into,
                static_cast<int>(command));
    EXPECT_GE(at, 0.0) << text.toStdString() << " is dated before anything was spoken";
    EXPECT_LE(into, commandSeconds()) << text.toStdString() << " is dated in the silence after command " << command;
    if (command == 0 && text.contains(QStringLiteral("go forward")) && text.contains(QStringLiteral("meters"))) {
      wholeWhileStopped = true;
    }
    ++dated;
  }
  EXPECT_GT(dated, 0);
  if (stop.continuedAt) {
    // Nothing spoken meanwhile is lost, nor cut in two at the stop: it is recognised as one
    // entry once the process runs again.
    EXPECT_TRUE(wholeWhileStopped) << "the command spoken while the process was stopped is heard whole\n"
                                   << app.output();
  }
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0);
}

// Stops of 1.6 s, within the hang limit (3 s), leave a loaded machine a margin to send the next
// keep-alive; they still hold the first command's onset, or its words from "forward" on.
INSTANTIATE_TEST_SUITE_P(
    Stops, AStoppedProcess,
    ::testing::Values(ProcessStop{"HelperLeftStopped", true, 0ms, std::nullopt},
                      ProcessStop{"HelperStoppedForAMoment", true, 0ms, 1600ms},
                      ProcessStop{"HelperStoppedMidCommand", true, 700ms, 2300ms},
                      ProcessStop{"InProcessApplicationStoppedForAMoment", false, 0ms, 1600ms}),
    [](const auto& info) { return std::string(info.param.name); });

// Many helper channels: helpers start a few at a time, and a quit while they start ends every
// one of them and finishes by itself, without the application's quit bound ending it.
TEST(SpeechChannelsApp, QuittingWithManyHelperChannelsLeavesNoHelper) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_many_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const int count = qEnvironmentVariableIntValue("QUORVEL_MANY_CHANNELS") > 0
                        ? qEnvironmentVariableIntValue("QUORVEL_MANY_CHANNELS")
                        : 60;
  storeChannels(home, {&source}, SpeechEngine::apple(), count);
  RunningApp app(appEnvironment(home, home.path(QStringLiteral("transcript.txt"))));
  ASSERT_TRUE(app.launched()) << app.output();
  // Quit once this many helpers run (QUORVEL_MANY_HELPERS; 8 unless told).
  const int running = qEnvironmentVariableIntValue("QUORVEL_MANY_HELPERS") > 0
                          ? qEnvironmentVariableIntValue("QUORVEL_MANY_HELPERS")
                          : 8;
  int most = 0;
  ASSERT_TRUE(waitUntil([&] {
    most = std::max(most, helpersOf(app.pid()));
    return most >= running;
  }, 180s)) << app.output();
  const qint64 pid = app.pid();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_TRUE(app.said("Shutdown finished")) << app.output();
  EXPECT_FALSE(app.said("Quitting took longer than")) << app.output();
  EXPECT_EQ(helpersOf(pid), 0) << "every helper is ended and reaped";
}

// The sound server restarts under the running application: its channels come back by
// themselves once their source is there again, on both engines.
TEST_P(SpeechChannelsApp, ChannelsResumeAfterTheSoundServerRestarts) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  // This test and the application talk to a server of the test's own.
  PrivateSoundServer server;
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  ASSERT_TRUE(server.start());
  const QString name = uniqueName(QStringLiteral("quorvel_restart_"));
  std::optional<PipeSource> source;
  source.emplace(name, 1, 16000);
  ASSERT_TRUE(source->loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(name).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&*source}, engine());
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto env = appEnvironment(home, echo);
  env.insert(QStringLiteral("PULSE_SERVER"), server.address());
  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(name) >= 1; }, 60s)) << app.output();
  ASSERT_TRUE(speakUntilHeard(*source, echo, channels[0].id)) << app.output();

  source.reset();
  server.stop();
  // Meanwhile the channel says that the server is gone, not its device.
  EXPECT_TRUE(waitUntil([&] { return app.said("The audio server cannot be reached"); }, 30s)) << app.output();
  ASSERT_TRUE(server.start());
  source.emplace(name, 1, 16000);
  ASSERT_TRUE(source->loaded());
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(name) >= 1; }, 90s)) << app.output();
  EXPECT_TRUE(speakUntilHeard(*source, echo, channels[0].id)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Quitting while an in-process channel loads its model: the quit gives up the load rather
// than wait for it, and the program ends normally (status 0) within its bound, leaving the
// load still running without the exit-time destructors under it.
TEST(SpeechChannelsApp, QuittingWhileAModelLoadsDoesNotWaitForIt) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  HeldModel model;
  ASSERT_TRUE(model.ready());
  PipeSource source(uniqueName(QStringLiteral("quorvel_held_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  ASSERT_EQ(storeChannels(home, {&source}, SpeechEngine::apple26(true)).size(), 1u);
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_SPEECH_MODEL_DIR"), model.root());
  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();

  // The model's check, in a program of its own, loads it first and finds it sound (opening the
  // dictionary a few times); then the application loads it itself, and waits at the pipe.
  ASSERT_TRUE(model.holdLoadOf(app.pid())) << app.output();

  // The load still waits at the pipe (held open for writing) while the program ends.
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(app.exitStatus(), 0) << app.output();
  EXPECT_FALSE(app.said("Quitting took longer than")) << app.output();
  EXPECT_TRUE(app.said("Quitting: the process leaves without waiting for 1 model loads")) << app.output();
}

// One in-process channel's language has a damaged model (its files hold nothing a decoder can
// read, which ends a process that loads them) beside channels on a healthy model: that channel
// reports the damage, the others start and hear, and the quit finishes by itself.
TEST(SpeechChannelsApp, ADamagedModelHarmsNoOtherChannel) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  QTemporaryDir models;
  ASSERT_TRUE(models.isValid() && installDamagedModel(models.path(), true));
  PipeSource first(uniqueName(QStringLiteral("quorvel_dmg_a_")), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_dmg_b_")), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 30s));
  TemporaryHome home;
  // The damaged channel comes first on the first source; a healthy one follows on each source.
  std::vector<CommunicationChannel> channels;
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Damaged model"));
    const std::vector<std::pair<const PipeSource*, QString>> wanted = {
        {&first, QStringLiteral("xx_YY")}, {&first, QStringLiteral("en_US")}, {&second, QStringLiteral("en_US")}};
    for (const auto& [source, locale] : wanted) {
      const auto device = deviceNamed(source->name());
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = source->name() + QLatin1Char(' ') + locale;
      channel.speechLocale = LocaleIdentifier{locale};
      configuration.add(channel);
      configuration.assignInput(*device, device->inputChannels.front(), channel.id);
      channels.push_back(channel);
    }
    writer.setSpeechEngine(SpeechEngine::apple26(true));
    writer.setConfiguration(configuration);
  });
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto env = appEnvironment(home, echo);
  env.insert(QStringLiteral("QUORVEL_SPEECH_MODEL_DIR"), models.path());

  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(first.name()) >= 1 && recordStreamsFrom(second.name()) >= 1; },
                        60s))
      << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("is damaged and cannot be loaded"); }, 30s)) << app.output();
  EXPECT_TRUE(speakUntilHeard(first, echo, channels[1].id)) << app.output();
  EXPECT_TRUE(speakUntilHeard(second, echo, channels[2].id)) << app.output();
  EXPECT_EQ(heardCommands(echo, channels[0].id), 0);
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_FALSE(app.said("Quitting took longer than")) << app.output();
}
