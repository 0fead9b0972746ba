// What a window flash costs: process CPU time of the application's main window (1280x800, as
// the application builds it) while an automation flashes it, for flashes of 0.5 s to an hour,
// against the same window with no flash, measured in the same run. Each flash comes as it does
// for a user: a finished line of transcript text says the keyword of an automation whose step
// flashes the window, and the automation engine posts the flash. Every flash should cost at
// most 2 % of a core on average over its whole course (from the line arriving to the end of
// the flash, about 1.5 times its duration).
//
// A flash shows in one of two ways: where windows are composed, a wash the window system fades;
// where nothing composes them, a blinking frame. Without arguments it measures four times, each
// in a process of its own: under the offscreen platform (which composes nothing) with the frame,
// and told it composes, with the wash; under xcb on a private Xvfb display (through xvfb-run)
// bare, with the frame, and with a compositing manager (xcompmgr) running, with the wash.
//
//   bench_ui_flash [--hour-sample-seconds N] [--baseline-seconds N]

#include "MainWindowHarness.h"

#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "Model/CommunicationChannel.h"
#include "UI/Shell/WindowCompositing.h"
#include "UI/Shell/WindowFlashView.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace quorvel::bench {
namespace {

constexpr double kBoundPercent = 2.0;
constexpr int kSampleMilliseconds = 500;

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakPercent = 0;  // the busiest 500 ms
  double averagePercent() const { return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0; }
};

// Samples the process CPU time every 500 ms until `done` says so (checked at each sample and
// whenever `wash`'s flash changes) or `limitSeconds` have passed.
class CpuSampler {
 public:
  Figures run(double limitSeconds, const std::function<bool()>& done, const WindowFlashView* wash = nullptr) {
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer wall;
    const double startCpu = processCpuSeconds();
    double windowCpu = startCpu;
    qint64 windowStart = 0;
    Figures figures;
    wall.start();
    auto check = [&] {
      const qint64 now = wall.nsecsElapsed();
      const double cpu = processCpuSeconds();
      if (now - windowStart >= qint64(kSampleMilliseconds) * 1'000'000) {
        figures.peakPercent = std::max(figures.peakPercent, 100.0 * (cpu - windowCpu) / (double(now - windowStart) / 1e9));
        windowCpu = cpu;
        windowStart = now;
      }
      if (done() || double(now) / 1e9 >= limitSeconds) loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, check);
    if (wash) {
      QObject::connect(wash, &WindowFlashView::currentChanged, &loop, [&] {
        if (done()) loop.quit();
      });
    }
    tick.setTimerType(Qt::PreciseTimer);  // a coarse one may fire before a sample is whole
    tick.start(kSampleMilliseconds);
    if (!done()) loop.exec();
    const qint64 end = wall.nsecsElapsed();
    const double endCpu = processCpuSeconds();
    figures.wallSeconds = double(end) / 1e9;
    figures.cpuSeconds = endCpu - startCpu;
    // The last stretch counts when it is at least half a sample long.
    if (2 * (end - windowStart) >= qint64(kSampleMilliseconds) * 1'000'000) {
      figures.peakPercent = std::max(figures.peakPercent, 100.0 * (endCpu - windowCpu) / (double(end - windowStart) / 1e9));
    }
    // A course shorter than one sample: its own average is its busiest stretch.
    if (figures.wallSeconds * 1000 < kSampleMilliseconds) figures.peakPercent = figures.averagePercent();
    return figures;
  }
};

void settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// One automation per flash duration, each with a keyword of its own.
struct Cue {
  double seconds;
  const char* keyword;
};
constexpr Cue kCues[] = {{0.1, "quartz"}, {0.5, "amber"},   {2, "cobalt"},       {5, "indigo"},
                         {20, "saffron"}, {60, "umber"},    {3600, "vermilion"}};

QString keywordFor(double seconds) {
  for (const Cue& cue : kCues) {
    if (cue.seconds == seconds) return QString::fromLatin1(cue.keyword);
  }
  return {};
}

Automation flashAutomation(const Cue& cue) {
  Automation automation;
  automation.name = QStringLiteral("Flash %1 s").arg(cue.seconds);
  MessageFilter filter;
  filter.keywords = {QString::fromLatin1(cue.keyword)};
  automation.trigger.value = filter;
  FlashWindowPayload flash;
  flash.color.set_red(1);
  flash.color.set_green(0.2f);
  flash.color.set_blue(0.1f);
  flash.color.set_alpha(1);
  flash.text = QStringLiteral("Stage call");
  flash.duration = cue.seconds;
  SequencedAutomationAction step;
  step.action.value = flash;
  automation.actions.push_back(step);
  return automation;
}

// A channel whose recogniser the bench speaks for, and the flash automations.
QUuid prepareConfiguration(MainWindowHarness& harness) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Stage");
  std::vector<Automation> automations;
  for (const Cue& cue : kCues) automations.push_back(flashAutomation(cue));
  harness.data().modifyConfiguration([&](SessionConfiguration& configuration) {
    configuration.add(channel);
    configuration.setAutomations(makeAutomationMessages(automations));
  });
  return channel.id;
}

// A finished line of speech on `channel` that says the keyword of the `seconds` flash (none
// for a duration without one).
void say(MainWindowHarness& harness, const QUuid& channel, double seconds) {
  const QString keyword = keywordFor(seconds);
  harness.transcript().addOrUpdateEntry(
      QDateTime::currentDateTimeUtc(),
      QStringLiteral("Places please, %1 is on").arg(keyword.isEmpty() ? QStringLiteral("the act") : keyword), false,
      channel, TranscriptEntrySource::audio);
}

// How the run's windows are composed: as the platform has it, told they are, or by a
// compositing manager this run starts.
enum class Compositing { platform, told, started };

int measureHere(double hourSampleSeconds, double baselineSeconds, Compositing compositing) {
  QProcess compositor;
  if (compositing == Compositing::started) {
    compositor.start(QStringLiteral("xcompmgr"), {});
    QElapsedTimer waited;
    waited.start();
    while (!WindowCompositing::isActive() && waited.elapsed() < 30'000) settle(50);
  }
  MainWindowHarness harness(/*withAutomations=*/true);
  MainWindow* window = harness.openMainWindow(std::nullopt);
  window->resize(1280, 800);
  const QUuid channel = prepareConfiguration(harness);
  settle(1500);
  WindowFlashView& wash = window->flashView();
  if (compositing == Compositing::told) wash.setCompositingCheck([] { return true; });
  // Whether the flash a line triggered has shown and ended.
  bool shown = false;
  QObject::connect(&wash, &WindowFlashView::currentChanged, &wash, [&] { shown = shown || wash.current().has_value(); });
  CpuSampler sampler;

  // Speech has been shown before a keyword comes, as in any session.
  say(harness, channel, -1);
  settle(1000);
  const Figures idle = sampler.run(baselineSeconds, [] { return false; });
  // The same line without a keyword, over a 0.5 s flash's course: what showing the line costs,
  // which every flash's figure includes. The middle of three.
  std::vector<Figures> lines;
  for (int i = 0; i < 3; ++i) {
    say(harness, channel, -1);
    lines.push_back(sampler.run(0.8, [] { return false; }));
    settle(300);
  }
  std::sort(lines.begin(), lines.end(), [](const Figures& a, const Figures& b) { return a.cpuSeconds < b.cpuSeconds; });
  const Figures line = lines[1];
  const bool composed = compositing == Compositing::told || WindowCompositing::isActive();
  std::printf("platform %s%s, main window %dx%d, windows %s: the flash is a %s\n",
              qPrintable(QGuiApplication::platformName()), compositing == Compositing::started ? " with xcompmgr" : "",
              window->width(), window->height(),
              compositing == Compositing::told ? "composed (told)" : composed ? "composed" : "not composed",
              composed ? "faded wash" : "blinking frame");
  std::printf("%-30s %9s %10s %12s %11s %11s %5s\n", "flash (timed, once)", "course s", "CPU s", "CPU s/flash",
              "avg % core", "peak % core", "<=2%");
  std::printf("%-30s %9.2f %10.3f %12s %11.2f %11.2f %5s\n", "baseline: idle window", idle.wallSeconds,
              idle.cpuSeconds, "-", idle.averagePercent(), idle.peakPercent, "-");
  std::printf("%-30s %9.2f %10.3f %12s %11.2f %11.2f %5s\n", "baseline: line, no keyword", line.wallSeconds,
              line.cpuSeconds, "-", line.averagePercent(), line.peakPercent, "-");
  // What the flash itself costs: the course's CPU less showing its line.
  auto flashCpu = [&line](const Figures& f) { return std::max(0.0, f.cpuSeconds - line.cpuSeconds); };

  // Whether the wash's window and drawing surface were made, unseen, before the first flash: if
  // not, the first flash pays for them (a stale build of the preparation once made it do so).
  const bool prepared = wash.windowHandle() && !wash.windowHandle()->isVisible() && wash.backingStore() &&
                        wash.backingStore()->size() == wash.size();
  std::printf("wash prepared unseen before the first flash: %s\n", prepared ? "yes" : "NO");

  bool allWithin = true;
  // The first flash of a run is the one that shows the wash's window for the first time: it is
  // measured on its own, then the same flash again.
  bool first = true;
  for (const double seconds : {0.5, 0.5, 2.0, 5.0, 20.0, 60.0}) {
    shown = false;
    say(harness, channel, seconds);
    const Figures f = sampler.run(1.5 * seconds + 30, [&] { return shown && !wash.current(); }, &wash);
    const double cpu = flashCpu(f);
    const double average = 100.0 * cpu / f.wallSeconds;
    const bool within = shown && average <= kBoundPercent;
    allWithin = allWithin && within;
    char name[64];
    std::snprintf(name, sizeof name, first ? "%.1f s (first of the run)" : "%.1f s", seconds);
    first = false;
    std::printf("%-30s %9.2f %10.3f %12.3f %11.2f %11.2f %5s\n", name, f.wallSeconds, f.cpuSeconds, cpu, average,
                f.peakPercent, within ? "yes" : "NO");
    std::fflush(stdout);
    settle(300);
  }

  // An hour's flash runs 90 minutes: its first stretch (the start of its rise) is measured and
  // its cost per flash extrapolated from that stretch's rate.
  shown = false;
  say(harness, channel, 3600);
  const Figures hour = sampler.run(hourSampleSeconds, [] { return false; });
  const double hourAverage = 100.0 * flashCpu(hour) / hour.wallSeconds;
  const bool hourWithin = shown && hourAverage <= kBoundPercent;
  allWithin = allWithin && hourWithin;
  std::printf("%-30s %9.0f %10.3f %12.3f %11.2f %11.2f %5s\n", "3600 s (extrapolated*)", 5400.0, hour.cpuSeconds,
              hourAverage / 100.0 * 5400.0, hourAverage, hour.peakPercent, hourWithin ? "yes" : "NO");
  std::printf("* sampled over its first %.0f s of 5400 s, CPU per flash = that rate x 5400 s\n", hour.wallSeconds);
  say(harness, channel, 0.1);  // replaces it
  settle(500);
  std::printf("CPU s: the whole course, from the line arriving to the end of the flash; CPU s/flash: that less\n"
              "the line's own baseline; avg %% core: CPU s/flash over the course; peak: the busiest 500 ms of it\n");
  std::printf("bound: average <= %.0f %% of a core over each flash's whole course; %s\n\n", kBoundPercent,
              allWithin ? "met for every duration" : "NOT met");
  std::fflush(stdout);
  harness.closeWindows();
  if (compositor.state() != QProcess::NotRunning) {
    compositor.terminate();
    compositor.waitForFinished(10'000);
  }
  return allWithin ? 0 : 1;
}

// Runs this bench again in a process of its own on `platform`, through `wrapper` if any.
int measureElsewhere(const char* self, const QString& platform, const QStringList& wrapper, const QStringList& args) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  child.setProcessEnvironment(env);
  QStringList arguments = wrapper;
  arguments << QString::fromLocal8Bit(self) << QStringLiteral("--here") << args;
  const QString program = arguments.takeFirst();
  child.start(program, arguments);
  if (!child.waitForStarted(10'000)) {
    std::printf("platform %s: could not start %s\n\n", qPrintable(platform), qPrintable(program));
    return 1;
  }
  child.waitForFinished(-1);
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  bool here = false;
  Compositing compositing = Compositing::platform;
  double hourSample = 30;
  double baseline = 10;
  QStringList passOn;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--here") == 0) {
      here = true;
    } else if (std::strcmp(argv[i], "--told-composed") == 0) {
      compositing = Compositing::told;
    } else if (std::strcmp(argv[i], "--start-compositor") == 0) {
      compositing = Compositing::started;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--hour-sample-seconds") == 0) {
      hourSample = std::max(1.0, std::atof(argv[i + 1]));
      passOn << QString::fromLocal8Bit(argv[i]) << QString::fromLocal8Bit(argv[i + 1]);
      ++i;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--baseline-seconds") == 0) {
      baseline = std::max(1.0, std::atof(argv[i + 1]));
      passOn << QString::fromLocal8Bit(argv[i]) << QString::fromLocal8Bit(argv[i + 1]);
      ++i;
    }
  }
  if (!here) {
    QCoreApplication app(argc, argv);
    const QStringList xvfb{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1920x1080x24 +extension Composite")};
    int failed = 0;
    failed += measureElsewhere(argv[0], QStringLiteral("offscreen"), {}, passOn) != 0;
    failed += measureElsewhere(argv[0], QStringLiteral("offscreen"), {}, passOn + QStringList{QStringLiteral("--told-composed")}) != 0;
    failed += measureElsewhere(argv[0], QStringLiteral("xcb"), xvfb, passOn) != 0;
    failed += measureElsewhere(argv[0], QStringLiteral("xcb"), xvfb, passOn + QStringList{QStringLiteral("--start-compositor")}) != 0;
    return failed == 0 ? 0 : 1;
  }
  prepareBenchApplication();
  QApplication app(argc, argv);
  QTemporaryDir userSettings;
  isolateUserSettings(userSettings.path());
  std::freopen("/dev/null", "w", stderr);  // the log lines are not what is measured
  return measureHere(hourSample, baseline, compositing);
}
