// Main-thread cost of one main window showing a group of 16 live channels.
//
// 16 channels each send 5 partial results a second (every tenth finishes the utterance and the
// next starts a new entry) into a transcript held at its entry limit, while one main window
// shows a group of all 16 with keep-current on. The feed follows a 60 Hz frame clock; each
// frame waits out its remaining real time, so the view's own timers (row refresh delay,
// scroll pacing) run as they do live. Reported per scenario: main-thread CPU time per second,
// the longest frame (main-thread CPU time within one 1/60 s frame) and paints. The baseline
// is the same feed with no window open, measured in the same run; the view's cost is the
// difference.
//
//   bench_ui_transcript_view [--seconds N] [--warmup N] [--verbose] [--shown-only (for profiling)]

#include "MainWindowHarness.h"

#include "Transcript/TranscriptLimits.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Transcript/TranscriptPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

namespace quorvel::bench {
namespace {

constexpr int kChannels = 16;
constexpr int kUpdatesPerSecond = 5;
constexpr int kUpdatesPerUtterance = 10;
constexpr int kFramesPerSecond = 60;
constexpr double kFrameBudgetMs = 16.0;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Keyword benchKeyword(const QString& text) {
  Keyword k;
  k.text = text;
  return k;
}

struct Setup {
  SessionConfiguration configuration;
  QList<QUuid> channelIDs;
  QUuid groupID;
};

Setup makeSetup() {
  static const QStringList kChannelKeywords{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
  Setup setup;
  QList<CommunicationItem> items;
  for (int i = 0; i < kChannels; ++i) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Channel %1").arg(i + 1);
    channel.keywords = {benchKeyword(kChannelKeywords[i % kChannelKeywords.size()]),
                        benchKeyword(kChannelKeywords[(i + 3) % kChannelKeywords.size()])};
    setup.channelIDs << channel.id;
    items << CommunicationItem(channel);
  }
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("All Channels");
  group.channels = setup.channelIDs;
  setup.groupID = group.id;
  items.prepend(CommunicationItem(group));
  Keyword sensitive = benchKeyword(QStringLiteral("password"));
  sensitive.isSensitive = true;
  Keyword replaced = benchKeyword(QStringLiteral("mayday"));
  replaced.replacementText = QStringLiteral("MAYDAY");
  setup.configuration = SessionConfiguration(QUuid::createUuid(), QStringLiteral("Benchmark"), items,
                                             {sensitive, replaced}, {});
  return setup;
}

// Deterministic sentences with a keyword now and then.
class Speech {
 public:
  QString words(int count) {
    static const QStringList kWords{"the",     "crew",   "reports", "traffic", "north",  "runway", "holding",
                                    "clear",   "copy",   "moving",  "alpha",   "bravo",  "delta",  "echo",
                                    "golf",    "hotel",  "mayday",  "password", "gate",  "ramp",   "tower",
                                    "ground",  "weather", "winds",  "visibility", "ten", "miles",  "over"};
    QStringList out;
    for (int i = 0; i < count; ++i) out << kWords[std::uniform_int_distribution<int>(0, kWords.size() - 1)(rng_)];
    return out.join(QLatin1Char(' '));
  }

 private:
  std::mt19937 rng_{42};
};

enum class Scenario { noWindow, windowShown, windowHidden };

const char* nameOf(Scenario s) {
  switch (s) {
    case Scenario::noWindow: return "no window (baseline)";
    case Scenario::windowShown: return "window shown";
    case Scenario::windowHidden: return "window hidden";
  }
  return "";
}

struct Result {
  double cpuMsPerSecond = 0;
  double longestFrameMs = 0;
  int framesOverBudget = 0;
  int frames = 0;
  int paints = 0;
  int rows = 0;
  qsizetype entries = 0;
};

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop, sleeping while idle, until the frame's deadline.
void pumpUntil(const QElapsedTimer& clock, qint64 deadlineMs) {
  const qint64 left = deadlineMs - clock.elapsed();
  if (left > 0) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Result run(Scenario scenario, int warmupSeconds, int measuredSeconds) {
  MainWindowHarness harness;
  const Setup setup = makeSetup();
  harness.setConfiguration(setup.configuration);
  // A new active configuration opens its main window; each scenario decides about windows.
  harness.closeWindows();
  Transcript& transcript = harness.transcript();
  Speech speech;

  // The transcript at its limit, finished and read.
  const QDateTime start = QDateTime::currentDateTimeUtc();
  for (std::size_t i = 0; i < kTranscriptEntryLimit; ++i) {
    transcript.addOrUpdateEntry(start.addMSecs(-static_cast<qint64>(kTranscriptEntryLimit - i) * 400),
                                speech.words(12 + static_cast<int>(i % 9)), false,
                                setup.channelIDs[static_cast<qsizetype>(i % kChannels)], TranscriptEntrySource::audio);
  }
  transcript.markAllSeen();

  PaintCounter paints;
  QListView* list = nullptr;
  MainWindow* window = nullptr;
  if (scenario != Scenario::noWindow) {
    window = harness.openMainWindow(setup.groupID);
    window->resize(1280, 800);
    QElapsedTimer settle;
    settle.start();
    auto* pane = window->findChild<TranscriptPane*>();
    while (settle.elapsed() < 10000 && (!pane || pane->viewModel()->entryRows().size() < qsizetype(kTranscriptEntryLimit))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!pane) pane = window->findChild<TranscriptPane*>();
    }
    list = pane ? pane->transcriptView()->list() : nullptr;
    if (list) list->viewport()->installEventFilter(&paints);
    if (scenario == Scenario::windowHidden) window->hide();
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);

  // Channel c speaks at (n + c / 16) / 5 s for n = 0, 1, ...
  struct Voice {
    qint64 next = 0;
    int step = 0;
    QString text;
  };
  std::vector<Voice> voices(kChannels);
  const double updateSpacingMs = 1000.0 / kUpdatesPerSecond;
  auto dueMs = [&](int channel, qint64 n) { return (n + double(channel) / kChannels) * updateSpacingMs; };

  Result result;
  const int totalFrames = (warmupSeconds + measuredSeconds) * kFramesPerSecond;
  const int firstMeasured = warmupSeconds * kFramesPerSecond;
  double measuredCpu = 0;
  int paintsAtStart = 0;
  QElapsedTimer clock;
  clock.start();
  for (int frame = 0; frame < totalFrames; ++frame) {
    if (frame == firstMeasured) paintsAtStart = paints.paints;
    const double frameEndMs = (frame + 1) * 1000.0 / kFramesPerSecond;
    const double cpuBefore = threadCpuMs();
    for (int c = 0; c < kChannels; ++c) {
      Voice& voice = voices[static_cast<std::size_t>(c)];
      while (dueMs(c, voice.next) < frameEndMs) {
        const bool finishes = voice.step == kUpdatesPerUtterance - 1;
        voice.text += (voice.text.isEmpty() ? QString() : QStringLiteral(" ")) + speech.words(2);
        transcript.addOrUpdateEntry(start.addMSecs(static_cast<qint64>(dueMs(c, voice.next))), voice.text,
                                    !finishes, setup.channelIDs[c], TranscriptEntrySource::audio);
        if (finishes) {
          voice.text.clear();
          voice.step = 0;
        } else {
          ++voice.step;
        }
        ++voice.next;
      }
    }
    pumpUntil(clock, static_cast<qint64>(frameEndMs));
    const double cpu = threadCpuMs() - cpuBefore;
    if (frame >= firstMeasured) {
      measuredCpu += cpu;
      result.longestFrameMs = std::max(result.longestFrameMs, cpu);
      if (cpu > kFrameBudgetMs) ++result.framesOverBudget;
      ++result.frames;
    }
  }
  result.cpuMsPerSecond = measuredCpu / measuredSeconds;
  result.paints = paints.paints - paintsAtStart;
  result.rows = list && list->model() ? list->model()->rowCount() : 0;
  result.entries = transcript.entries().size();
  harness.closeWindows();
  return result;
}

void print(Scenario scenario, const Result& r) {
  std::printf("%-22s %10.1f %8.2f%% %12.2f %10d %8d %6d %8lld\n", nameOf(scenario), r.cpuMsPerSecond,
              r.cpuMsPerSecond / 10.0, r.longestFrameMs, r.framesOverBudget, r.paints, r.rows,
              static_cast<long long>(r.entries));
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel::bench;
  prepareBenchApplication();
  int seconds = 8;
  int warmup = 2;
  bool verbose = false;
  bool shownOnly = false;
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--verbose") verbose = true;
    if (arg == "--shown-only") shownOnly = true;
    if (i + 1 >= argc) continue;
    if (arg == "--seconds") seconds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--warmup") warmup = std::max(0, std::atoi(argv[++i]));
  }
  QApplication app(argc, argv);
  QTemporaryDir userSettings;
  isolateUserSettings(userSettings.path());
  // The application logs every transcript update; the log text itself is not what is measured.
  if (!verbose) std::freopen("/dev/null", "w", stderr);

  std::printf("%d channels x %d partial updates/s, transcript at %zu entries, %d s measured after %d s warm-up\n",
              kChannels, kUpdatesPerSecond, quorvel::kTranscriptEntryLimit, seconds, warmup);
  std::printf("%-22s %10s %9s %12s %10s %8s %6s %8s\n", "scenario", "cpu ms/s", "of core", "longest ms",
              "frames>16", "paints", "rows", "entries");
  if (shownOnly) {
    print(Scenario::windowShown, run(Scenario::windowShown, warmup, seconds));
    return 0;
  }
  const Result baseline = run(Scenario::noWindow, warmup, seconds);
  print(Scenario::noWindow, baseline);
  const Result hidden = run(Scenario::windowHidden, warmup, seconds);
  print(Scenario::windowHidden, hidden);
  const Result shown = run(Scenario::windowShown, warmup, seconds);
  print(Scenario::windowShown, shown);

  const double viewCost = shown.cpuMsPerSecond - baseline.cpuMsPerSecond;
  std::printf("\nview cost (shown - baseline): %.1f ms/s = %.2f%% of one core (target < 10%%); ratio shown/baseline %.2f\n",
              viewCost, viewCost / 10.0, baseline.cpuMsPerSecond > 0 ? shown.cpuMsPerSecond / baseline.cpuMsPerSecond : 0.0);
  std::printf("longest frame with the window shown: %.2f ms (target <= %.0f ms), %d of %d frames over\n",
              shown.longestFrameMs, kFrameBudgetMs, shown.framesOverBudget, shown.frames);
  const bool met = viewCost < 100.0 && shown.framesOverBudget == 0;
  std::printf("%s\n", met ? "targets met" : "targets NOT met");
  return 0;
}
