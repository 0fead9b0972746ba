// What channels waiting for a device that is not there cost, and how soon one starts once its
// device comes, driven as a person runs the built application: a stored configuration, the
// program launched offscreen in a home of its own. Each figure is printed with its bound and a
// baseline measured in the same run:
// - Idle CPU: N channels (0, 300, 1,000, 10,000) on a device the sound server does not have;
//   once every channel said it waits and a few seconds passed, the program's CPU time (its CPU
//   clock) over the measured span, as a share of one core. Bound 2 % at
//   10,000; baseline: the same program with 0 channels. Also shown: the CPU time the program
//   spends in the 5 s after another device (one no channel uses) is plugged in. The test sound
//   server is shared: other programs' devices coming and going during the span count too.
// - Start on arrival: one channel waiting for its device; a pipe source of that name is loaded
//   on the test sound server, and the time until the channel's process captures from it is
//   taken (polled through pactl). Bound 1 s. Baseline: until this program's own device watch
//   lists the source (the server's event and a refresh, which the application's start includes).
// Needs the test services (PULSE_SERVER) and the release build's application
// (cmake --build build --target Quorvel quorvel_helper).
//   bench_channel_waiting [--span=S] [--settle=S] [--counts=300,1000,10000]
//   (seconds measured per count and waited before, after every channel said it waits; 10 each
//   unless told)
#include "../support/BenchArguments.h"
#include "../support/BenchPreconditions.h"
#include "../support/ProcessFigures.h"
#include "../support/UnpluggedChannels.h"
#include "AudioUtility/PulseFixture.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::bench;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr double kIdleBound = 2.0;  // % of a core at 10,000 waiting channels
constexpr double kArrivalBound = 1.0;  // s

// Stores `count` channels named "Absent i" on input 0 of `identifier`, a device not there.
void storeWaitingChannels(const TemporaryHome& home, int count, const QString& identifier, const SpeechEngine& engine) {
  storeUnpluggedChannels(home, QStringLiteral("Waiting"), count, QStringLiteral("Absent %1"), identifier,
                         [](int) { return true; }, engine);
}

// The program's idle CPU with `count` waiting channels, as % of one core; negative when it failed.
double idleCpu(int count, std::chrono::seconds span, std::chrono::seconds settle) {
  TemporaryHome home;
  storeWaitingChannels(home, count, uniqueName(QStringLiteral("quorvel_bench_absent_")), SpeechEngine::apple());
  RunningApp app(home.environment());
  if (!app.launched()) {
    std::printf("  %5d channels: the application did not launch\n%s\n", count, app.output().c_str());
    return -1;
  }
  QElapsedTimer settling;
  settling.start();
  const auto waiting = [&] { return QByteArray::fromStdString(app.output()).count("waits: The audio device"); };
  if (!waitUntil([&] { return waiting() >= count; }, 300s)) {
    std::printf("  %5d channels: only %lld said they wait\n", count, static_cast<long long>(waiting()));
    return -1;
  }
  spinEventLoop(settle);  // the last passes and saves settle
  const double settled = double(settling.elapsed()) / 1000.0;
  const auto before = cpuSeconds(app.pid());
  QElapsedTimer measured;
  measured.start();
  spinEventLoop(span);
  const auto after = cpuSeconds(app.pid());
  const double wall = double(measured.nsecsElapsed()) / 1e9;
  // Every channel is handed over again at each device change, also of a device nobody uses.
  std::optional<double> event;
  {
    PipeSource other(uniqueName(QStringLiteral("quorvel_bench_other_")).replace('-', '_'), 1, 16000);
    if (other.loaded() && waitUntil([&] { return deviceNamed(other.name()).has_value(); }, 10s)) {
      spinEventLoop(5s);
      if (const auto done = cpuSeconds(app.pid())) event = *done - *after;
    }
  }
  app.terminate();
  if (!before || !after) return -1;
  const double share = 100.0 * (*after - *before) / wall;
  std::printf("  %5d channels: %6.2f %% of a core (%.2f s CPU in %.1f s; measured from %.1f s after launching); "
              "another device plugged in: %.2f s CPU in the 5 s after\n",
              count, share, *after - *before, wall, settled, event.value_or(-1));
  return share;
}

// From loading the device's source until its waiting channel captures it; and until this
// program's own device watch lists it. Seconds; negative when it did not happen within 30 s.
std::pair<double, double> startOnArrival(bool helperEngine) {
  const QString name = uniqueName(QStringLiteral("quorvel_bench_arrive_")).replace('-', '_');
  TemporaryHome home;
  storeWaitingChannels(home, 1, name, helperEngine ? SpeechEngine::apple() : SpeechEngine::apple26(true));
  RunningApp app(home.environment());
  if (!app.launched() || !waitUntil([&] { return app.said("Channel 'Absent 0' waits: "); }, 60s)) {
    std::printf("  the channel does not wait\n%s\n", app.output().c_str());
    return {-1, -1};
  }
  spinEventLoop(2s);
  QElapsedTimer since;
  since.start();
  PipeSource source(name, 1, 16000);
  double listed = -1;
  double capturing = -1;
  while (since.elapsed() < 30000 && (listed < 0 || capturing < 0)) {
    if (listed < 0 && deviceNamed(name)) listed = double(since.nsecsElapsed()) / 1e9;
    if (capturing < 0 && capturedByItsChannel(app.pid(), name, helperEngine)) capturing = double(since.nsecsElapsed()) / 1e9;
    spinEventLoop(5ms);
  }
  app.terminate();
  return {capturing, listed};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!quorvel::bench::testSoundServerRunning() || !quorvel::bench::programBuilt(kApplication)) return 0;
  std::chrono::seconds span{10};
  std::chrono::seconds settle{10};
  std::vector<int> counts{300, 1000, 10000};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromUtf8(argv[i]);
    readSeconds(arg, QStringLiteral("--span="), 1, span);
    readSeconds(arg, QStringLiteral("--settle="), 0, settle);
    readList(arg, QStringLiteral("--counts="), counts);
  }
  printLoadAverage();
  std::printf("%s\n\nIdle CPU with channels waiting for a device that is not there (%lld s each):\n",
              qPrintable(kApplication), static_cast<long long>(span.count()));
  const double baseline = idleCpu(0, span, settle);
  double most = -1;
  int mostCount = 0;
  for (const int count : counts) {
    most = idleCpu(count, span, settle);
    mostCount = count;
  }
  std::printf("figure: %.2f %% of a core at %d waiting channels; bound %.1f %%; baseline (0 channels) %.2f %%: %s\n",
              most, mostCount, kIdleBound, baseline, most >= 0 && most <= kIdleBound ? "within" : "OVER");

  std::printf("\nFrom a device appearing to its waiting channel capturing:\n");
  for (const bool helper : {true, false}) {
    const auto [capturing, listed] = startOnArrival(helper);
    std::printf("figure (%s engine): %.3f s; bound %.1f s; baseline (listed by a device watch here) %.3f s: %s\n",
                helper ? "helper" : "in-process", capturing, kArrivalBound, listed,
                capturing >= 0 && capturing <= kArrivalBound ? "within" : "OVER");
  }
  return 0;
}
