// Cost of a running window flash: process CPU time per second of a 1280x800 window while a
// long flash fades in, for the two ways a window flashes (the application's shared overlay,
// and the wash a window draws itself), against the same window with no flash, measured in the
// same run. A running flash should cost at most 2 % of a core.
//
//   bench_ui_flash [--seconds N]

#include "UI/Shell/FlashWindowAction.h"
#include "UI/Shell/WindowFlashView.h"
#include "UI/Shell/WindowFlasher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace {

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Measurement {
  double cpuMs = 0;
  double wallMs = 0;
  int paints = 0;
  double percentOfACore() const { return 100.0 * cpuMs / wallMs; }
};

class CountingWindow : public QWidget {
 public:
  int paints = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::UpdateRequest) ++paints;
    return QWidget::event(e);
  }
};

void runFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// `start` begins the flash on the shown window (or does nothing, for the baseline).
Measurement measure(int seconds, const std::function<std::shared_ptr<void>(QWidget*)>& start) {
  CountingWindow window;
  window.resize(1280, 800);
  window.show();
  runFor(500);
  auto running = start(&window);
  runFor(500);  // past the first frames of the flash
  window.paints = 0;
  QElapsedTimer wall;
  const double cpu = processCpuMs();
  wall.start();
  runFor(seconds * 1000);
  Measurement m;
  m.cpuMs = processCpuMs() - cpu;
  m.wallMs = double(wall.nsecsElapsed()) / 1e6;
  m.paints = window.paints;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int seconds = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
  }

  using namespace quorvel;
  const Measurement baseline = measure(seconds, [](QWidget*) { return std::shared_ptr<void>(); });
  std::printf("%-44s %8s %10s %8s\n", "scenario", "% core", "flash cost", "paints");
  std::printf("%-44s %8.2f %10s %8d\n", "baseline: the window, no flash", baseline.percentOfACore(), "-",
              baseline.paints);
  for (const double duration : {3600.0, 600.0}) {
    const auto overlay = measure(seconds, [duration](QWidget* window) {
      auto flasher = std::make_shared<WindowFlasher>();
      WindowFlash flash;
      flash.duration = duration;
      flash.repeats = 10;
      flash.text = QStringLiteral("Interval");
      flasher->flash(window, flash);
      return std::static_pointer_cast<void>(flasher);
    });
    const auto wash = measure(seconds, [duration](QWidget* window) {
      auto view = std::make_shared<WindowFlashView>(window);
      FlashWindowAction flash;
      flash.duration = duration;
      flash.repeats = 10;
      flash.text = QStringLiteral("Interval");
      view->enqueue(flash);
      return std::shared_ptr<void>(view, view.get());
    });
    for (const auto& [name, m] : {std::pair{"overlay (the application's flash)", overlay},
                                  std::pair{"wash (a window drawing its own flash)", wash}}) {
      char label[96];
      std::snprintf(label, sizeof label, "%s, %.0f s", name, duration);
      std::printf("%-44s %8.2f %9.2f%% %8d\n", label, m.percentOfACore(),
                  m.percentOfACore() - baseline.percentOfACore(), m.paints);
    }
  }
  std::printf("(%d s each; flash cost = %% of a core above the baseline measured in this run; target <= 2%%)\n",
              seconds);
  return 0;
}
