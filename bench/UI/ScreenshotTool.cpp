// Opens the main window with two channels, keyword highlights and a filled transcript, and
// saves a picture of it (the README's). Run under an X server: scripts/screenshot.sh.
//
//   quorvel_screenshot <output.png>

#include "MainWindowHarness.h"

#include "UI/Shell/MainWindowViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

namespace quorvel::bench {
namespace {

// Colour components run from 0 to 1, so 0.93, 0.55, 0.10 gives orange; alpha is fixed at opaque.
Keyword keyword(const QString& text, double red, double green, double blue) {
  Keyword k;
  k.text = text;
  k.highlightColor.set_red(red);
  k.highlightColor.set_green(green);
  k.highlightColor.set_blue(blue);
  k.highlightColor.set_alpha(1.0);
  return k;
}

// Keeps turning the event loop for the whole time, even when it is idle, so timers that fall due
// meanwhile still run. Each pass is limited to about 20 ms, so a steady stream of events cannot
// hold it long past the deadline.
void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
  using namespace quorvel;
  using namespace quorvel::bench;
  // prepareBenchApplication is not called here: it would default to the offscreen platform, while
  // the picture is taken from a real screen.
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QApplication app(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
  // Declared before the harness, so the folder is removed only after the windows are gone.
  QTemporaryDir userSettings;
  isolateUserSettings(userSettings.path());

  CommunicationChannel tower(QUuid::createUuid());
  tower.name = QStringLiteral("Tower");
  tower.image = ImageRepresentable::system(QStringLiteral("antenna.radiowaves.left.and.right"));
  tower.color = RgbaColor{0.20, 0.48, 0.92, 1.0};
  tower.keywords = {keyword(QStringLiteral("runway"), 0.93, 0.55, 0.10),
                    keyword(QStringLiteral("cleared"), 0.18, 0.65, 0.32)};
  CommunicationChannel ground(QUuid::createUuid());
  ground.name = QStringLiteral("Ground");
  ground.image = ImageRepresentable::system(QStringLiteral("radio"));
  ground.color = RgbaColor{0.85, 0.33, 0.55, 1.0};
  ground.keywords = {keyword(QStringLiteral("gate"), 0.55, 0.36, 0.85),
                     keyword(QStringLiteral("taxi"), 0.18, 0.65, 0.32)};
  CommunicationGroup both(QUuid::createUuid());
  both.name = QStringLiteral("Airfield");
  // The group refers to its channels by id, so both must exist first, and both are also listed as
  // items of the configuration.
  both.channels = {tower.id, ground.id};
  const SessionConfiguration configuration(QUuid::createUuid(), QStringLiteral("Airfield"), {both, tower, ground},
                                           {keyword(QStringLiteral("mayday"), 0.86, 0.15, 0.15)}, {});

  MainWindowHarness harness;
  harness.setConfiguration(configuration);
  Transcript& transcript = harness.transcript();
  struct Line {
    const CommunicationChannel* channel;
    int secondsAgo;
    const char* text;
  };
  // Oldest first: 420 is seven minutes before the picture, 25 is just before it.
  const Line lines[] = {
      {&tower, 420, "Good morning, runway two seven is in use, winds two six zero at eight."},
      {&ground, 380, "Cessna four one alpha, taxi to runway two seven via alpha, hold short of bravo."},
      {&tower, 300, "Cessna four one alpha, cleared for takeoff runway two seven."},
      {&ground, 240, "United eight twelve, gate B four is open, taxi via charlie."},
      {&tower, 150, "Mayday mayday mayday, Piper six two x-ray, engine failure, returning to the field."},
      {&tower, 120, "Piper six two x-ray, roger, runway two seven cleared to land, emergency vehicles rolling."},
      {&ground, 70, "All ground traffic hold your position, emergency on runway two seven."},
      {&ground, 25, "Piper six two x-ray is clear of the runway, resume taxi, gate A one for the Piper."},
  };
  // Read once, so the gaps between lines are exact: the first two are 40 seconds apart.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const Line& line : lines) {
    transcript.addOrUpdateEntry(now.addSecs(-line.secondsAgo), QString::fromUtf8(line.text), false, line.channel->id,
                                TranscriptEntrySource::audio);
  }
  // The newest lines are still unread; the last one is being heard.
  const auto& entries = transcript.entries();
  // With eight entries, i runs from 0 to 5 and the last two stay unread. This must come before the
  // live line is added, which would otherwise count as one of the two. Fewer than three entries
  // mark nothing.
  for (qsizetype i = 0; i + 2 < entries.size(); ++i) entries[i]->setHasBeenSeen(true);
  transcript.addOrUpdateEntry(now, QStringLiteral("Tower, Cessna four one alpha requesting"), true, tower.id,
                              TranscriptEntrySource::audio);

  MainWindow* window = harness.openMainWindow(both.id);
  if (!window) {
    std::fprintf(stderr, "no main window\n");
    return 1;
  }
  // The picture is about the transcript; the inspector would take a third of it.
  window->viewModel().setShowInspector(false);
  window->resize(1000, 640);
  // Grabbing from the screen copies whatever pixels are there, so the window must lie fully on it
  // and above any other.
  window->move(0, 0);
  window->raise();
  window->activateWindow();
  // Showing, resizing and raising take effect through events, so the window needs time to be laid
  // out and painted before the grab.
  settle(2500);

  QPixmap picture;
  // A widget has a window handle only once its native window exists; without one, or without a
  // screen, the picture stays null.
  if (QScreen* screen = window->screen(); screen && window->windowHandle()) {
    picture = screen->grabWindow(window->winId());
  }
  // Falls back to letting the widget paint itself into a pixmap, which needs nothing from the
  // screen but leaves out any window frame.
  if (picture.isNull()) picture = window->grab();
  // The format is fixed, so the file holds a PNG whatever the extension of the given name.
  if (!picture.save(output, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(output));
    return 1;
  }
  // These are the pixmap's own pixels, which on a scaled display can exceed the 1000 by 640 asked
  // for above.
  std::printf("wrote %s (%dx%d)\n", qPrintable(output), picture.width(), picture.height());
  harness.closeWindows();
  return 0;
}
