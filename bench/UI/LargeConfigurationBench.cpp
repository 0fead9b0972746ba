// Main-thread cost of a configuration as large as one may be, with the main window showing it.
//
// For N device-less channels: opening the configuration (the app's import, then every queued
// follow-up until the event loop is idle) and a device list arriving (every channel checked
// for its device). The baseline is the same with a tenth of the channels, measured in the same
// run: a ratio near 10 means the work grows with the channel count, near 100 with its square.
// Also printed: the process's resident memory after the large configuration opened.
//
//   bench_ui_large_configuration [--channels N]

#include "MainWindowHarness.h"

#include "Model/ConfigurationConversion.h"
#include "Model/ConfigurationLimits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace quorvel::bench {
namespace {

QVConfiguration deviceLessChannels(qsizetype count) {
  QList<CommunicationItem> items;
  for (qsizetype i = 0; i < count; ++i) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Channel %1").arg(i);
    items.append(channel);
  }
  return makeConfigurationMessage(SessionConfiguration(QUuid::createUuid(), QStringLiteral("Large"), items, {}, {}));
}

// Runs queued calls and timers due now until none is left.
void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct Timings {
  double openMs = 0;
  double devicesMs = 0;
};

Timings measure(qsizetype count) {
  MainWindowHarness harness;
  harness.openMainWindow(std::nullopt);
  settle();
  const auto message = deviceLessChannels(count);
  Timings timings;
  QElapsedTimer timer;
  timer.start();
  harness.data().importConfiguration(message);
  settle();
  timings.openMs = double(timer.nsecsElapsed()) / 1e6;
  timer.restart();
  harness.data().updateChannelsForDeviceChange(std::vector<AudioDeviceDescriptor>{});
  settle();
  timings.devicesMs = double(timer.nsecsElapsed()) / 1e6;
  harness.closeWindows();
  return timings;
}

long residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const auto& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  prepareBenchApplication();
  qsizetype channels = quorvel::ConfigurationLimits::kMaximumItems;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--channels") channels = std::max(10, std::atoi(argv[++i]));
  }
  QApplication app(argc, argv);
  QTemporaryDir userSettings;
  isolateUserSettings(userSettings.path());
  std::freopen("/dev/null", "w", stderr);  // the log lines are not what is measured

  const auto baseline = measure(channels / 10);
  const long before = residentKilobytes();
  const auto large = measure(channels);
  const long after = residentKilobytes();
  std::printf("%-28s %12s %12s %8s\n", "main thread, ms", "baseline", "measured", "ratio");
  std::printf("%-28s %12lld %12lld\n", "channels", static_cast<long long>(channels / 10), static_cast<long long>(channels));
  std::printf("%-28s %12.1f %12.1f %8.1f\n", "open the configuration", baseline.openMs, large.openMs,
              large.openMs / std::max(0.001, baseline.openMs));
  std::printf("%-28s %12.1f %12.1f %8.1f\n", "a device list arrives", baseline.devicesMs, large.devicesMs,
              large.devicesMs / std::max(0.001, baseline.devicesMs));
  std::printf("resident memory: %ld MB after the baseline, %ld MB after the large configuration\n", before / 1024,
              after / 1024);
  std::printf("(ratio near %lld: grows with the channel count; near %lld: with its square)\n",
              static_cast<long long>(10), static_cast<long long>(100));
  return 0;
}
