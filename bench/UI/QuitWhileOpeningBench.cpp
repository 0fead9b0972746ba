// Quitting while a configuration as large as one may be opens.
//
// Quit time: the built program is started with a configuration file of N device-less channels,
// as a double-click does, and gets SIGTERM 0, 0.3, 1 and 2 s after it has finished launching;
// measured is the time from the signal to the program's end (bound 5 s), the median and the
// longest of a few runs. Each case runs alone and again with twice as many busy processes as
// the machine has cores. Baseline, in the same run: the same program quitting with its empty
// configuration.
// Longest slice: the main window as the application builds it opens N channels while a zero
// timer notes the longest time between two of its turns, i.e. the longest stretch the main
// thread spends away from its event loop (bound 50 ms); baseline: a tenth of the channels.
//
//   bench_ui_quit_while_opening [--channels N] [--runs R]

#include "MainWindowHarness.h"

#include "Model/ConfigurationConversion.h"
#include "Model/ConfigurationLimits.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::bench {
namespace {

constexpr double kQuitBoundMs = 5000;
constexpr double kSliceBoundMs = 50;

QByteArray configurationFile(qsizetype count) {
  QByteArray json = R"({"channels":[)";
  for (qsizetype i = 0; i < count; ++i) {
    json += (i ? "," : "") + QByteArray(R"({"name":"Channel )") + QByteArray::number(i) + R"(","channel":{}})";
  }
  return json + "]}";
}

// Twice as many busy processes as cores while it lives; each ends by itself after a minute.
class BusyMachine {
 public:
  BusyMachine() {
    const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::alarm(60);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyMachine() {
    for (const pid_t pid : children_) ::kill(pid, SIGKILL);
    for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  std::vector<pid_t> children_;
};

struct QuitRun {
  double ms = -1;  // -1: it did not end within 30 s
  bool clean = false;
};

// One run of the program in a home of its own: SIGTERM `delayMs` after it finished launching.
QuitRun quitOnce(const QString& program, const std::optional<QString>& file, int delayMs) {
  QTemporaryDir home;
  for (const char* sub : {"config/Quorvel", "data", "run"}) QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
  ::chmod(QFile::encodeName(home.filePath(QStringLiteral("run"))).constData(), 0700);
  auto env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QUORVEL_QUIT_BOUND_MS"}) env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

  const QString log = home.filePath(QStringLiteral("output.log"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardOutputFile(log);
  process.start(program, file ? QStringList{*file} : QStringList{});
  if (!process.waitForStarted(10000)) return {};
  QElapsedTimer launching;
  launching.start();
  QFile output(log);
  for (bool launched = false; !launched && launching.elapsed() < 60000;) {
    QThread::msleep(5);
    if (output.isOpen() || output.open(QIODevice::ReadOnly)) launched = output.readAll().contains("App did finish launching");
    output.seek(0);
  }
  QThread::msleep(static_cast<unsigned long>(delayMs));
  QElapsedTimer quitting;
  quitting.start();
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  QuitRun run;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.ms = double(quitting.nsecsElapsed()) / 1e6;
  run.clean = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return run;
}

struct Figure {
  double median = 0;
  double longest = 0;
  bool allClean = true;
};

Figure quitTime(const QString& program, const std::optional<QString>& file, int delayMs, int runs) {
  std::vector<double> times;
  Figure figure;
  for (int i = 0; i < runs; ++i) {
    const auto run = quitOnce(program, file, delayMs);
    figure.allClean = figure.allClean && run.clean;
    times.push_back(run.ms < 0 ? 30000 : run.ms);
  }
  std::sort(times.begin(), times.end());
  figure.median = times[times.size() / 2];
  figure.longest = times.back();
  return figure;
}

// The longest time between two turns of the event loop while `count` channels open, until
// the loop has been idle for a second.
double longestSliceMs(qsizetype count) {
  MainWindowHarness harness;
  harness.openMainWindow(std::nullopt);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  QList<CommunicationItem> items;
  for (qsizetype i = 0; i < count; ++i) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Channel %1").arg(i);
    items.append(channel);
  }
  const auto message =
      makeConfigurationMessage(SessionConfiguration(QUuid::createUuid(), QStringLiteral("Large"), items, {}, {}));

  double longest = 0;
  QElapsedTimer sinceTurn;
  QElapsedTimer sinceLongGap;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const double gap = double(sinceTurn.nsecsElapsed()) / 1e6;
    longest = std::max(longest, gap);
    if (gap > 1) sinceLongGap.restart();
    sinceTurn.restart();
  });
  harness.data().importConfiguration(message);
  sinceTurn.start();
  sinceLongGap.start();
  probe.start();
  QElapsedTimer total;
  total.start();
  while (sinceLongGap.elapsed() < 1000 && total.elapsed() < 60000) QCoreApplication::processEvents();
  probe.stop();
  harness.closeWindows();
  return longest;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  prepareBenchApplication();
  qsizetype channels = quorvel::ConfigurationLimits::kMaximumItems;
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--channels") channels = std::max(10, std::atoi(argv[++i]));
    else if (QByteArray(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[++i]));
  }
  QApplication app(argc, argv);
  QTemporaryDir userSettings;
  isolateUserSettings(userSettings.path());
  const QString program = QStringLiteral(QUORVEL_PROGRAM);

  QTemporaryDir files;
  const QString file = files.filePath(QStringLiteral("Large.qvconfig"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(configurationFile(channels));
  }

  std::printf("program: %s, %lld channels, %d runs per case, %u cores\n", program.toLocal8Bit().constData(),
              static_cast<long long>(channels), runs, std::max(1u, std::thread::hardware_concurrency()));
  std::printf("%-44s %10s %10s %10s %6s\n", "quit after SIGTERM, ms", "median", "longest", "bound", "clean");
  for (const bool busy : {false, true}) {
    std::optional<BusyMachine> load;
    if (busy) load.emplace();
    const char* when = busy ? "cores 2x oversubscribed" : "alone";
    const auto baseline = quitTime(program, std::nullopt, 300, runs);
    std::printf("%-44s %10.0f %10.0f %10.0f %6s\n", (std::string("baseline, empty, ") + when).c_str(), baseline.median,
                baseline.longest, kQuitBoundMs, baseline.allClean ? "yes" : "NO");
    for (const int delay : {0, 300, 1000, 2000}) {
      const auto figure = quitTime(program, file, delay, runs);
      char label[64];
      std::snprintf(label, sizeof label, "%.1f s into opening, %s", delay / 1000.0, when);
      std::printf("%-44s %10.0f %10.0f %10.0f %6s\n", label, figure.median, figure.longest, kQuitBoundMs,
                  figure.allClean ? "yes" : "NO");
    }
  }

  // The log lines are not what is measured.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  const double baselineSlice = longestSliceMs(channels / 10);
  const double slice = longestSliceMs(channels);
  std::printf("%-44s %10s %10s %10s\n", "longest main-thread slice, ms", "baseline", "measured", "bound");
  std::printf("%-44s %10.1f %10.1f %10.0f\n",
              (QByteArray::number(channels / 10) + " / " + QByteArray::number(channels) + " channels").constData(),
              baselineSlice, slice, kSliceBoundMs);
  return 0;
}
