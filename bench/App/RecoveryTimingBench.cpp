// How promptly the built application recovers, driven as a person runs it: a stored
// configuration with one channel on a PulseAudio pipe source, fed the recorded command "go
// forward ten meters" (then a second of silence) over and over at the pace of real time, its
// finished entries read from the transcript echo. Each figure is printed with its bound and a
// baseline measured in the same run:
// - Dating after a stop: the process that captures the channel's source (the helper, or the
//   application itself on the in-process engine) is stopped with SIGSTOP for 1.6 s as a
//   command begins, then continued. Figure: the largest |entry date - its command's first
//   sound (0.2 s into the recording)| of the commands spoken after it runs again; bound 0.2 s.
//   Baseline: the same for the commands spoken before the stop.
// - Stall detection: the source stops delivering in the middle of a command (its first 55%,
//   "go for"), the pipe left open. Figure: from the last sample written to the finished entry.
//   Baseline: a whole command followed by silence, from the end of its words to the finished
//   entry (the end-of-speech hangover). Bound 5 s.
// - Hang detection: a helper stopped for good. Figure: from SIGSTOP until a new helper runs.
//   Baseline: a helper killed (SIGKILL), until a new one runs. Bound 15 s. Each run waits until
//   the helper has run longer than the longest retry delay, so both are first failures (about
//   35 s a run).
// Times are taken by polling every 20 ms. Needs the test services (PULSE_SERVER) and the
// release build's application (cmake --build build --target Quorvel quorvel_helper).
//   bench_recovery_timing [--runs=N]   (N stalls and hangs per engine; 3 unless told)
#include "../support/BenchArguments.h"
#include "../support/BenchPreconditions.h"
#include "AudioUtility/PulseFixture.h"
#include "PacedSpeech.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr double kFirstSound = 0.2;  // into the recorded command
constexpr double kDatingBound = 0.2;
constexpr double kStallBound = 5.0;
constexpr double kHangBound = 15.0;
constexpr double kLongestRetry = 31.0;  // the channels' longest retry delay (30 s) and a little
constexpr double kEndOfWords = 2.4;  // into the recorded command

const char* engineName(bool helper) { return helper ? "helper" : "in-process"; }

// The application with one channel on a pipe source of its own, hearing.
class Listening {
 public:
  explicit Listening(bool helperEngine) : helper_(helperEngine), source_(uniqueName(QStringLiteral("quorvel_recovery_")), 1, 16000) {}

  // Started and heard the command once; false (with the reason printed) when it did not.
  bool start() {
    if (!source_.loaded() || !waitUntil([&] { return deviceNamed(source_.name()).has_value(); }, 10s)) {
      return fail("the pipe source is not there");
    }
    const auto channels = storeChannels(home_, {&source_}, helper_ ? SpeechEngine::apple() : SpeechEngine::apple26(true));
    if (channels.size() != 1) return fail("no channel stored");
    channel_ = channels.front().id;
    echo_ = home_.path(QStringLiteral("transcript.txt"));
    auto env = home_.environment();
    env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo_);
    app_.emplace(env);
    if (!app_->launched()) return fail("the application did not launch");
    if (!waitUntil([&] { return capturedByItsChannel(app_->pid(), source_.name(), helper_); }, 60s)) {
      return fail("the channel does not capture");
    }
    const auto before = entries().size();
    return speakCommandUntil(source_, [&] { return entries().size() > before; }, 60s) ||
           fail("the channel hears nothing");
  }

  std::vector<EchoedEntry> entries() const {
    auto all = readEcho(echo_);
    std::erase_if(all, [&](const EchoedEntry& e) { return e.channel != channel_; });
    return all;
  }
  PipeSource& source() { return source_; }
  RunningApp& app() { return *app_; }
  // The process that captures the source.
  qint64 capturer() const {
    if (!helper_) return app_->pid();
    const auto helpers = helperPidsOf(app_->pid());
    return helpers.isEmpty() ? -1 : *helpers.begin();
  }
  void quit() {
    if (app_) app_->terminate();
  }

 private:
  bool fail(const char* why) {
    std::printf("  %s: %s\n", engineName(helper_), why);
    if (app_) std::printf("%s\n", app_->output().c_str());
    return false;
  }

  bool helper_;
  PipeSource source_;
  TemporaryHome home_;
  QUuid channel_;
  QString echo_;
  std::optional<RunningApp> app_;
};

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
double largest(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}
// The largest distance from zero, and the range as "[least, most]".
double farthest(const std::vector<double>& values) {
  double most = values.empty() ? NAN : 0;
  for (double v : values) most = std::max(most, std::abs(v));
  return most;
}
std::string range(const std::vector<double>& values) {
  if (values.empty()) return "[]";
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "[%+.3f, %+.3f]", *least, *most);
  return text;
}

const char* verdict(double figure, double bound) { return std::isnan(figure) ? "NOT MEASURED" : figure <= bound ? "within" : "OVER"; }

// Speaks the command over and over; the capturing process is stopped for 1.6 s as the fourth
// command begins; speaking goes on for five more.
void datingAfterAStop(bool helper) {
  Listening listening(helper);
  if (!listening.start()) return;
  const std::size_t before = listening.entries().size();
  PacedSpeech speech(listening.source(), commandFollowedBySilence(1.0), true);
  const double period = speech.soundSeconds();
  constexpr int kStopped = 3;  // the command whose start the stop holds
  constexpr int kCommands = kStopped + 6;
  const qint64 stopped = listening.capturer();
  bool wasStopped = false, continued = false;
  while (speech.elapsed() < kCommands * period + 3) {
    speech.feed();
    if (!wasStopped && speech.elapsed() >= kStopped * period) {
      ::kill(static_cast<pid_t>(stopped), SIGSTOP);
      wasStopped = true;
    }
    if (!continued && speech.elapsed() >= kStopped * period + 1.6) {
      ::kill(static_cast<pid_t>(stopped), SIGCONT);
      continued = true;
    }
    spinEventLoop(20ms);
  }
  const auto entries = listening.entries();
  std::vector<double> baseline, after;
  std::optional<double> whileStopped;
  for (std::size_t e = before; e < entries.size(); ++e) {
    const double at = speech.at(entries[e].date) - kFirstSound;
    if (at < -2.0) continue;  // the speech before, ended by two seconds of silence
    const int command = static_cast<int>(std::lround(at / period));
    const double error = at - command * period;
    if (command < kStopped) baseline.push_back(error);
    if (command == kStopped) whileStopped = error;
    if (command > kStopped) after.push_back(error);
  }
  const bool replaced = helper && listening.capturer() != stopped;
  std::printf("  %-10s after the stop: %d entries, dated at most %.3f s from their first sound (%s s); bound %.1f s: "
              "%s\n",
              engineName(helper), static_cast<int>(after.size()), farthest(after), range(after).c_str(), kDatingBound,
              verdict(farthest(after), kDatingBound));
  std::printf("  %-10s baseline, before the stop: %d entries, at most %.3f s (%s s); the command spoken while "
              "stopped: %+.3f s%s\n",
              engineName(helper), static_cast<int>(baseline.size()), farthest(baseline), range(baseline).c_str(),
              whileStopped.value_or(NAN), replaced ? " (the helper was replaced meanwhile)" : "");
  listening.quit();
}

// Seconds from `from` (on the speech's clock) until a new finished entry of the channel.
std::optional<double> untilFinished(Listening& listening, const PacedSpeech& speech, std::size_t before, double from) {
  if (!waitUntil([&] { return listening.entries().size() > before; }, 60s)) return std::nullopt;
  return speech.elapsed() - from;
}

void stallDetection(bool helper, int runs) {
  Listening listening(helper);
  if (!listening.start()) return;
  const auto command = commandFollowedBySilence(0);
  std::vector<double> stalls, hangovers;
  for (int run = 0; run < runs; ++run) {
    // Baseline: the whole command, then silence while the entry is finished.
    {
      std::vector<std::int16_t> samples(8000, 0);
      samples.insert(samples.end(), command.begin(), command.end());
      samples.resize(samples.size() + 16000 * 10, 0);
      const std::size_t before = listening.entries().size();
      PacedSpeech speech(listening.source(), samples, false);
      const double end = 0.5 + kEndOfWords;
      while (speech.elapsed() < end) {
        speech.feed();
        spinEventLoop(5ms);
      }
      std::optional<double> took;
      while (speech.feed() && !took) {
        spinEventLoop(20ms);
        if (listening.entries().size() > before) took = speech.elapsed() - end;
      }
      if (took) hangovers.push_back(*took);
      spinEventLoop(1s);
    }
    // The cut command; nothing written after it.
    {
      std::vector<std::int16_t> cut(8000, 0);
      cut.insert(cut.end(), command.begin(), command.begin() + static_cast<std::ptrdiff_t>(command.size() * 11 / 20));
      const std::size_t before = listening.entries().size();
      PacedSpeech speech(listening.source(), cut, false);
      while (speech.feed()) spinEventLoop(5ms);
      const double end = static_cast<double>(cut.size()) / 16000;
      if (const auto took = untilFinished(listening, speech, before, end)) stalls.push_back(*took);
      // Silence again before the next run.
      PacedSpeech silence(listening.source(), std::vector<std::int16_t>(16000, 0), false);
      while (silence.feed()) spinEventLoop(20ms);
    }
  }
  std::printf("  %-10s stall to finished entry: median %.2f s, at most %.2f s (%d of %d); bound %.1f s: %s\n",
              engineName(helper), median(stalls), largest(stalls), static_cast<int>(stalls.size()), runs, kStallBound,
              verdict(largest(stalls), kStallBound));
  std::printf("  %-10s baseline, end of speech to finished entry: median %.2f s, at most %.2f s (%d of %d)\n",
              engineName(helper), median(hangovers), largest(hangovers), static_cast<int>(hangovers.size()), runs);
  listening.quit();
}

// Seconds from now until a helper other than `gone` runs.
std::optional<double> untilReplaced(Listening& listening, PacedSpeech& speech, qint64 gone) {
  const double from = speech.elapsed();
  while (speech.elapsed() - from < 60) {
    speech.feed();
    spinEventLoop(20ms);
    const qint64 now = listening.capturer();
    if (now > 0 && now != gone) return speech.elapsed() - from;
  }
  return std::nullopt;
}

void hangDetection(int runs) {
  Listening listening(true);
  if (!listening.start()) return;
  std::vector<double> hangs, crashes;
  PacedSpeech speech(listening.source(), commandFollowedBySilence(1.0), true);
  double started = 0;  // when the channel's helper last started, on the speech's clock
  for (int run = 0; run < runs * 2; ++run) {
    const bool stop = run % 2 == 1;
    // Before each run the channel hears again and its helper has run longer than the
    // channel's longest retry delay, so that each run is a first failure (the retries back
    // off 1, 2, 4 ... s while a channel keeps failing).
    const std::size_t before = listening.entries().size();
    while ((listening.entries().size() == before || speech.elapsed() - started < kLongestRetry) &&
           speech.elapsed() < 3600) {
      speech.feed();
      spinEventLoop(20ms);
    }
    const qint64 helper = listening.capturer();
    ::kill(static_cast<pid_t>(helper), stop ? SIGSTOP : SIGKILL);
    const auto took = untilReplaced(listening, speech, helper);
    if (stop) ::kill(static_cast<pid_t>(helper), SIGKILL);
    started = speech.elapsed();
    if (took) (stop ? hangs : crashes).push_back(*took);
    std::printf("    helper %s: replaced after %.2f s\n", stop ? "stopped" : "killed", took.value_or(NAN));
  }
  std::printf("  helper     stopped helper until replaced: median %.2f s, at most %.2f s (%d of %d); bound %.1f s: %s\n",
              median(hangs), largest(hangs), static_cast<int>(hangs.size()), runs, kHangBound,
              verdict(largest(hangs), kHangBound));
  std::printf("  helper     baseline, killed helper until replaced: median %.2f s, at most %.2f s (%d of %d)\n",
              median(crashes), largest(crashes), static_cast<int>(crashes.size()), runs);
  listening.quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!quorvel::bench::testSoundServerRunning() || !quorvel::bench::programBuilt(kApplication)) return 0;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromUtf8(argv[i]);
    if (arg.startsWith(QStringLiteral("--runs="))) runs = std::max(1, arg.mid(7).toInt());
  }
  quorvel::bench::printLoadAverage();
  std::printf("%s\n\nEntry dating after a stop of 1.6 s (SIGSTOP, then SIGCONT):\n", qPrintable(kApplication));
  datingAfterAStop(true);
  datingAfterAStop(false);
  std::printf("\nStall detection (%d runs):\n", runs);
  stallDetection(true, runs);
  stallDetection(false, runs);
  std::printf("\nHang detection (%d runs each):\n", runs);
  hangDetection(runs);
  return 0;
}
