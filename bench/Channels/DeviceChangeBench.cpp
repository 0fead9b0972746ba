// What a device change costs the built application, by the number of channels configured:
// driven as a person runs it (a stored configuration, the program launched offscreen in a home
// of its own, debug lines on), with real device changes on the test sound server (a pipe
// source loaded, then unloaded: a device no channel uses). Of N channels (100, 1,000, 10,000)
// every tenth waits for a device that is not there and the others name no device.
// Per change: the program's CPU time (its CPU clock) from the change until one second after
// it logged its handling, and the lines it wrote meanwhile. Baseline: 100 channels, in the
// same run; bound: at most 2x the baseline at 10,000. Other programs' devices coming and
// going on the shared test sound server during a change count too.
// Needs the test services (PULSE_SERVER) and the release build's application
// (cmake --build build --target Quorvel quorvel_helper).
//   bench_device_change [--changes=N] [--counts=100,1000,10000]   (N changes each way; 3 unless told)
#include "../support/BenchArguments.h"
#include "../support/BenchPreconditions.h"
#include "../support/ProcessFigures.h"
#include "../support/UnpluggedChannels.h"
#include "AudioUtility/PulseFixture.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quorvel;
using namespace quorvel::bench;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr double kBound = 2.0;  // x the 100-channel figure, at 10,000
constexpr const char* kHandled = "Updating channels for device change";

// Every tenth channel waits for a device that is not there; the others have no device.
void storeChannels(const TemporaryHome& home, int count) {
  storeUnpluggedChannels(home, QStringLiteral("Device changes"), count, QStringLiteral("Channel %1"),
                         uniqueName(QStringLiteral("quorvel_bench_absent_")), [](int i) { return i % 10 == 0; },
                         SpeechEngine::apple());
}

struct PerChange {
  double cpuMs = -1;
  double lines = -1;
};

// One change: `act` makes it; the CPU and lines from then until a second after its handling.
bool measureChange(RunningApp& app, const std::function<void()>& act, double& cpu, double& lines) {
  const auto handledBefore = QByteArray::fromStdString(app.output()).count(kHandled);
  const auto from = app.outputSize();
  const auto before = cpuSeconds(app.pid());
  act();
  if (!waitUntil([&] { return QByteArray::fromStdString(app.output()).count(kHandled) > handledBefore; }, 120s)) {
    return false;
  }
  spinEventLoop(1s);
  const auto after = cpuSeconds(app.pid());
  if (!before || !after) return false;
  cpu += *after - *before;
  lines += static_cast<double>(app.outputSince(from).count('\n'));
  return true;
}

PerChange measure(int count, int changes) {
  TemporaryHome home;
  storeChannels(home, count);
  RunningApp app(home.environment());
  const int waiting = (count + 9) / 10;
  if (!app.launched() ||
      !waitUntil([&] { return QByteArray::fromStdString(app.output()).count("waits: The audio device") >= waiting; },
                 300s)) {
    std::printf("  %5d channels: the application did not start its channels\n", count);
    return {};
  }
  spinEventLoop(5s);  // the start's passes and saves settle
  double cpu = 0;
  double lines = 0;
  for (int i = 0; i < changes; ++i) {
    const QString name = uniqueName(QStringLiteral("quorvel_bench_change_")).replace('-', '_');
    std::unique_ptr<PipeSource> source;
    if (!measureChange(app, [&] { source = std::make_unique<PipeSource>(name, 1, 16000); }, cpu, lines) ||
        !measureChange(app, [&] { source.reset(); }, cpu, lines)) {
      std::printf("  %5d channels: a device change was not handled within 120 s\n", count);
      return {};
    }
  }
  app.terminate();
  return {1000.0 * cpu / (2 * changes), lines / (2 * changes)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!testSoundServerRunning() || !programBuilt(kApplication)) return 0;
  int changes = 3;
  std::vector<int> counts{100, 1000, 10000};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromUtf8(argv[i]);
    if (arg.startsWith(QStringLiteral("--changes="))) changes = std::max(1, arg.mid(10).toInt());
    readList(arg, QStringLiteral("--counts="), counts);
  }
  printLoadAverage();
  std::printf("%s\n\nPer device change (a device no channel uses, plugged in and out %d times):\n",
              qPrintable(kApplication), changes);
  std::printf("  %8s  %12s  %10s  %10s  %10s\n", "channels", "CPU ms", "lines", "CPU ratio", "line ratio");
  PerChange baseline;
  PerChange last;
  int lastCount = 0;
  for (const int count : counts) {
    const auto figures = measure(count, changes);
    if (lastCount == 0) baseline = figures;
    last = figures;
    lastCount = count;
    const auto ratio = [](double value, double base) { return base > 0 && value >= 0 ? value / base : -1; };
    std::printf("  %8d  %12.1f  %10.1f  %10.2f  %10.2f\n", count, figures.cpuMs, figures.lines,
                ratio(figures.cpuMs, baseline.cpuMs), ratio(figures.lines, baseline.lines));
  }
  const double cpuRatio = baseline.cpuMs > 0 && last.cpuMs >= 0 ? last.cpuMs / baseline.cpuMs : -1;
  const double lineRatio = baseline.lines > 0 && last.lines >= 0 ? last.lines / baseline.lines : -1;
  const bool within = cpuRatio >= 0 && cpuRatio <= kBound && lineRatio >= 0 && lineRatio <= kBound;
  std::printf("figure: at %d channels %.2fx the CPU and %.2fx the lines of %d channels per device change; bound "
              "%.1fx: %s\n",
              lastCount, cpuRatio, lineRatio, counts.front(), kBound, within ? "within" : "OVER");
  return 0;
}
