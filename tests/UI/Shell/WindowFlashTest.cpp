#include "ShellTestSupport.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/SecondaryTranscriptWindow.h"
#include "UI/Shell/FlashFrameView.h"
#include "UI/Shell/WindowCompositing.h"
#include "UI/Shell/WindowFlashView.h"
#include "support/ManualAnimationClock.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBackingStore>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

struct FlashFixture : ShellFixture {
  MainWindow* window = windows->openMainWindow();
  WindowFlashView& flash = window->flashView();
  // The wash fades only where the desktop composes windows, as these tests have it.
  explicit FlashFixture(bool composited = true) {
    if (composited) flash.setCompositingCheck([] { return true; });
  }

  static FlashWindowAction red(double duration, int repeats = 1) {
    FlashWindowAction action;
    action.color = RgbaColor{1, 0, 0, 0};  // alpha is not used
    action.duration = duration;
    action.repeats = repeats;
    return action;
  }
};

// The colour a person sees in the middle of the window: the window with the wash's own window
// laid over it at that window's opacity, as the window system composes them.
QColor centreColour(MainWindow* window) {
  QImage image = window->grab().toImage();
  WindowFlashView& wash = window->flashView();
  if (wash.isVisible()) {
    QPainter painter(&image);
    painter.setOpacity(wash.washOpacity());
    painter.drawPixmap(wash.geometry().topLeft() - window->mapToGlobal(QPoint(0, 0)), wash.grab());
  }
  return image.pixelColor(image.rect().center());
}

// Where the window's contents are on the screen.
QRect screenRect(QWidget* window) { return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()); }

TEST(WindowFlash, ATimedFlashPulsesOverTheWholeWindowAndLeaves) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  EXPECT_FALSE(f.flash.isVisible());
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));

  double peak = 0;
  QObject::connect(&f.flash, &WindowFlashView::currentOpacityChanged, [&peak](double value) { peak = std::max(peak, value); });
  f.actions.postFlashWindow(FlashFixture::red(0.4));
  EXPECT_TRUE(f.flash.isVisible());
  EXPECT_FALSE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(f.flash.isWindow());
  EXPECT_EQ(f.flash.geometry(), screenRect(f.window));

  // Rising over its first 100 ms, then held at its peak.
  clock.advanceBy(50);
  EXPECT_GT(f.flash.currentOpacity(), 0.05);
  EXPECT_LT(f.flash.currentOpacity(), WindowFlashView::kIntensity);
  clock.advanceBy(100);
  EXPECT_NEAR(f.flash.currentOpacity(), WindowFlashView::kIntensity, 1e-9);
  // What a person sees in the middle of the window is the red wash.
  const QColor centre = centreColour(f.window);
  EXPECT_GT(centre.red(), 180);
  EXPECT_LT(centre.green(), 90);

  // Over 1.5 times its duration after it began, and never above its peak.
  clock.advanceBy(440);
  EXPECT_TRUE(f.flash.current());
  clock.advanceBy(20);
  EXPECT_FALSE(f.flash.current());
  EXPECT_NEAR(peak, WindowFlashView::kIntensity, 1e-9);
  EXPECT_EQ(f.flash.currentOpacity(), 0);
  EXPECT_FALSE(f.flash.isVisible());
}

TEST(WindowFlash, ANewFlashReplacesTheRunningOneAndRunsItsWholeCourse) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  f.actions.postFlashWindow(FlashFixture::red(1.0));
  clock.advanceBy(300);
  ASSERT_NEAR(f.flash.currentOpacity(), WindowFlashView::kIntensity, 1e-9);
  EXPECT_GT(centreColour(f.window).red(), 180);

  // 0.4 s into the red flash, a blue one of 2 s: it shows from nothing at once.
  clock.advanceBy(100);
  auto blue = FlashFixture::red(2.0);
  blue.color = RgbaColor{0, 0, 1, 1};
  f.actions.postFlashWindow(blue);
  ASSERT_TRUE(f.flash.current());
  EXPECT_EQ(f.flash.current()->id, blue.id);
  EXPECT_EQ(f.flash.currentOpacity(), 0);

  // Milliseconds since the blue flash began, and what shows then. The red flash would have
  // begun to fade at 100 and ended at 1100; neither touches the blue one.
  struct Moment {
    int at;
    double opacity;
    bool showing;
  };
  const Moment moments[] = {
      {150, -1, true},                          // rising
      {600, WindowFlashView::kIntensity, true},  // held (the red one's fade would be over)
      {950, WindowFlashView::kIntensity, true},
      {1150, -1, true},                         // falling, past the red one's end
      {1600, 0, true},                          // the pause after the pulse
      {2990, 0, true},
      {3010, 0, false},                         // 1.5 times its duration: done
  };
  int now = 0;
  for (const auto& moment : moments) {
    clock.advanceBy(moment.at - now);
    now = moment.at;
    SCOPED_TRACE(moment.at);
    if (moment.opacity < 0) {
      EXPECT_GT(f.flash.currentOpacity(), 0.05);
      EXPECT_LT(f.flash.currentOpacity(), WindowFlashView::kIntensity);
    } else {
      EXPECT_NEAR(f.flash.currentOpacity(), moment.opacity, 1e-9);
    }
    EXPECT_EQ(f.flash.current().has_value(), moment.showing);
    EXPECT_EQ(f.flash.isVisible(), moment.showing);
    if (moment.opacity == WindowFlashView::kIntensity) {
      const QColor centre = centreColour(f.window);
      EXPECT_GT(centre.blue(), 180);
      EXPECT_LT(centre.red(), 90);
    }
  }
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
}

struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The window system fades the wash: once a flash shows, neither the wash nor the window under
// it is drawn again while it rises, holds and falls, whatever its length; only the wash's
// window opacity follows the flash, in the steps a screen shows.
TEST(WindowFlash, AFadeChangesOnlyTheWashWindowsOpacityAndDrawsNothing) {
  struct Case {
    double duration;
    qint64 from, to;  // milliseconds into the flash
    double span;      // how far the opacity moves meanwhile, at least
  };
  const Case cases[] = {
      {0.5, 20, 750, 0.7},             // a whole short flash
      {20, 100, 15'000, 0.7},          // a rise, the hold and a fall
      {3600, 400'000, 410'000, 0.005}, // far into an hour's rise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    ManualAnimationClock clock;
    FlashFixture f;
    f.actions.postFlashWindow(FlashFixture::red(c.duration));
    clock.advanceBy(c.from);
    ASSERT_TRUE(f.flash.current());
    PaintCounter washPaints;
    PaintCounter windowPaints;
    f.flash.installEventFilter(&washPaints);
    f.window->installEventFilter(&windowPaints);
    int changes = 0;
    double worst = 0;
    double lowest = 1;
    double highest = 0;
    QObject::connect(&f.flash, &WindowFlashView::currentOpacityChanged, [&](double opacity) {
      ++changes;
      worst = std::max(worst, std::abs(f.flash.washOpacity() - opacity));
      lowest = std::min(lowest, opacity);
      highest = std::max(highest, opacity);
    });
    clock.advanceBy(c.to - c.from);
    EXPECT_GT(changes, 20);
    EXPECT_GT(highest - lowest, c.span);
    EXPECT_LE(worst, 1.01 / 255);
    EXPECT_EQ(washPaints.paints, 0);
    EXPECT_EQ(windowPaints.paints, 0);
  }
}

// The wash's own window and its drawing surface, at the window's size, are made a moment after
// the window shows and again after it is resized, with nothing shown; the first flash then
// finds them ready, as every later one does, and shows only its own wash.
TEST(WindowFlash, TheWashIsMadeReadyUnseenOnceTheWindowShowsNotByTheFirstFlash) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  ASSERT_TRUE(f.window->isVisible());
  ASSERT_TRUE(waitUntil([&] { return f.flash.backingStore() && f.flash.backingStore()->size() == f.window->size(); }, 10s));
  ASSERT_TRUE(f.flash.windowHandle());
  EXPECT_FALSE(f.flash.isVisible());
  EXPECT_FALSE(f.flash.windowHandle()->isVisible());
  // The window system's window exists, yet nothing of it was ever put on screen.
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_WState_Created));
  EXPECT_NE(f.flash.internalWinId(), WId(0));
  EXPECT_FALSE(f.flash.windowHandle()->isExposed());

  f.window->resize(f.window->size() + QSize(120, 80));
  EXPECT_TRUE(waitUntil([&] { return f.flash.backingStore()->size() == f.window->size(); }, 10s));
  EXPECT_FALSE(f.flash.windowHandle()->isVisible());

  f.actions.postFlashWindow(FlashFixture::red(0.4));
  clock.advanceBy(150);  // holding
  ASSERT_TRUE(f.flash.isVisible());
  const QColor seen = centreColour(f.window);
  EXPECT_GT(seen.red(), 180) << seen.name().toStdString();
  EXPECT_LT(seen.green(), 80) << seen.name().toStdString();
}

TEST(WindowFlash, TheSameRequestWhileItShowsIsOneFlashNotARestart) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  const auto first = FlashFixture::red(0.4);
  f.actions.postFlashWindow(first);
  clock.advanceBy(150);
  const double opacity = f.flash.currentOpacity();
  ASSERT_GT(opacity, 0.5);
  for (int i = 0; i < 5; ++i) f.actions.postFlashWindow(first);
  EXPECT_EQ(f.flash.current()->id, first.id);
  EXPECT_EQ(f.flash.currentOpacity(), opacity);
  // It ends when it would have ended, 1.5 times its duration after it began.
  clock.advanceBy(440);
  EXPECT_TRUE(f.flash.current());
  clock.advanceBy(20);
  EXPECT_FALSE(f.flash.current());
  // Once it is over, the same request flashes again.
  f.actions.postFlashWindow(first);
  EXPECT_TRUE(f.flash.current());
}

TEST(WindowFlash, UntilAcknowledgedRunsUntilClickedThenFadesAway) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  auto held = FlashFixture::red(0.2);
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  held.text = QStringLiteral("Call");
  f.actions.postFlashWindow(held);

  // Ten pulses (0.3 s each) go by and it still rises to its peak each time.
  int rises = 0;
  bool wasHigh = false;
  QObject::connect(&f.flash, &WindowFlashView::currentOpacityChanged, [&](double value) {
    if (value >= WindowFlashView::kIntensity - 1e-9 && !wasHigh) ++rises;
    wasHigh = value >= WindowFlashView::kIntensity - 1e-9;
  });
  clock.advanceBy(3000);
  EXPECT_EQ(rises, 10);
  ASSERT_TRUE(f.flash.current());
  clock.advanceBy(60);  // the eleventh at its peak
  ASSERT_NEAR(f.flash.currentOpacity(), WindowFlashView::kIntensity, 1e-9);

  ASSERT_NE(f.flash.windowHandle(), nullptr);
  EXPECT_FALSE(f.flash.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
  QTest::mouseClick(&f.flash, Qt::LeftButton, {}, f.flash.rect().center());
  EXPECT_FALSE(f.flash.current());
  // Clicks go through the fading wash to the window under it.
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(f.flash.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
  clock.advanceBy(75);
  EXPECT_GT(f.flash.currentOpacity(), 0);
  EXPECT_LT(f.flash.currentOpacity(), WindowFlashView::kIntensity);
  EXPECT_TRUE(f.flash.isVisible());
  clock.advanceBy(100);
  EXPECT_EQ(f.flash.currentOpacity(), 0);
  EXPECT_FALSE(f.flash.isVisible());
  EXPECT_EQ(rises, 11);
}

TEST(WindowFlash, ANewFlashReplacesOneWaitingForItsClickAndEndsByItself) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  auto held = FlashFixture::red(0.2);
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  f.actions.postFlashWindow(held);
  clock.advanceBy(500);
  const auto next = FlashFixture::red(0.2, 2);
  f.actions.postFlashWindow(next);
  ASSERT_TRUE(f.flash.current());
  EXPECT_EQ(f.flash.current()->id, next.id);
  EXPECT_TRUE(f.flash.isVisible());
  // Two pulses of 0.3 s, then it is gone without a click.
  clock.advanceBy(590);
  EXPECT_TRUE(f.flash.current());
  clock.advanceBy(20);
  EXPECT_FALSE(f.flash.current());
  EXPECT_FALSE(f.flash.isVisible());
}

TEST(WindowFlash, UnusableDurationsStillFlashBriefly) {
  for (const double duration : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(duration);
    ManualAnimationClock clock;
    FlashFixture f;
    f.actions.postFlashWindow(FlashFixture::red(duration));
    clock.advanceBy(30);
    EXPECT_GT(f.flash.currentOpacity(), 0);
    // The shortest flash there is: 1.5 times a tenth of a second.
    clock.advanceBy(130);
    EXPECT_FALSE(f.flash.current());
  }
}

TEST(WindowFlash, TheWashNeverTakesTheKeyboardFocus) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  auto* field = new QLineEdit(f.window);
  f.window->setCentralWidget(field);
  f.window->activateWindow();
  field->setFocus();
  QApplication::processEvents();
  QWidget* before = QApplication::focusWidget();

  auto held = FlashFixture::red(0.05);
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  f.actions.postFlashWindow(held);
  clock.advanceBy(100);
  EXPECT_EQ(f.flash.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(f.flash.isVisible());
  EXPECT_FALSE(f.flash.isActiveWindow());
  EXPECT_EQ(QApplication::focusWidget(), before);
  f.flash.acknowledge();
  EXPECT_FALSE(f.flash.current());
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(WindowFlash, EveryMainWindowFlashesButTranscriptWindowsNever) {
  ManualAnimationClock clock;  // outlives the window and its animations
  FlashFixture f;
  auto* other = f.windows->openMainWindow(QUuid::createUuid());
  auto* transcript = f.windows->openWindow(Scenes::kTranscriptView, QUuid::createUuid());
  ASSERT_NE(transcript, nullptr);
  f.actions.postFlashWindow(FlashFixture::red(0.05));
  EXPECT_TRUE(f.flash.current());
  EXPECT_TRUE(other->flashView().current());
  EXPECT_EQ(transcript->findChild<WindowFlashView*>(), nullptr);
  // Acknowledging in one window leaves the other running.
  f.flash.acknowledge();
  EXPECT_TRUE(other->flashView().current());
  delete transcript;
}

// Where nothing composes windows.
struct FrameFixture : FlashFixture {
  ManualMainThreadClock clock;
  FrameFixture() : FlashFixture(false) {
    flash.setClock(clock);
    window->resize(900, 600);
    QApplication::processEvents();
  }
  void advance(int milliseconds) { clock.advanceBy(std::chrono::milliseconds(milliseconds)); }
};

// Pixels of `after` that differ from `before`, all of them inside `allowed`; returns how many differ.
int changedOutside(const QImage& before, const QImage& after, const QRegion& allowed, int* changedInside = nullptr) {
  int outside = 0;
  int inside = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      if (allowed.contains(QPoint(x, y))) ++inside;
      else ++outside;
    }
  }
  if (changedInside) *changedInside = inside;
  return outside;
}

TEST(WindowFlash, OffscreenNothingComposesWindows) {
  EXPECT_FALSE(WindowCompositing::isActive());
}

// With nothing to compose windows, a window's opacity is not shown: a wash would cover the whole
// window in its colour. The flash is a frame and a band with its text instead; everything else
// the window shows stays as it was, and the frame blinks its repeats on the flash's own clock.
TEST(WindowFlash, WithoutCompositingAFlashIsAFrameThatBlinksAndLeavesTheWindowReadable) {
  ManualAnimationClock animations;  // outlives the window and its animations
  FrameFixture f;
  const QImage before = f.window->grab().toImage();
  auto flash = FlashFixture::red(0.4, 3);
  flash.text = QStringLiteral("Stage call");
  f.actions.postFlashWindow(flash);
  ASSERT_TRUE(f.flash.current());
  EXPECT_EQ(f.flash.presentation(), WindowFlashView::Presentation::frame);
  FlashFrameView* frame = f.flash.frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(f.flash.isVisible());  // no wash window at all
  ASSERT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus);

  const QImage lit = f.window->grab().toImage();
  const QRect band = frame->bandRect();
  ASSERT_FALSE(band.isEmpty());
  // The frame along every edge, in the flash's colour.
  for (const QPoint at : {QPoint(2, lit.height() / 2), QPoint(lit.width() - 3, lit.height() / 2),
                          QPoint(lit.width() / 3, lit.height() - 3), QPoint(lit.width() / 5, 2)}) {
    SCOPED_TRACE(at.x() * 10000 + at.y());
    EXPECT_EQ(lit.pixelColor(at), QColor(255, 0, 0));
  }
  // The band carries the text: more than its colour, and nothing of the wash's size.
  int text = 0;
  for (int y = band.top(); y <= band.bottom(); ++y) {
    for (int x = band.left(); x <= band.right(); ++x) text += lit.pixelColor(x, y) != QColor(255, 0, 0);
  }
  EXPECT_GT(text, 20);
  EXPECT_LT(band.height(), lit.height() / 8);
  // Inside the frame, apart from the band, the window is as it was.
  int changed = 0;
  EXPECT_EQ(changedOutside(before, lit, frame->drawnRegion(), &changed), 0);
  EXPECT_GT(changed, 1000);

  // Lit for the first three quarters of the duration of each pulse (0.3 s), dark for the rest
  // (to 0.6 s), three times, then gone.
  struct Moment {
    int at;
    bool lit;
    bool current;
  };
  const Moment moments[] = {{299, true, true},   {300, false, true}, {599, false, true},
                            {600, true, true},   {899, true, true},  {900, false, true},
                            {1200, true, true},  {1500, false, true}, {1799, false, true},
                            {1800, false, false}};
  int now = 0;
  for (const auto& moment : moments) {
    f.advance(moment.at - now);
    now = moment.at;
    SCOPED_TRACE(moment.at);
    EXPECT_EQ(frame->isVisible(), moment.lit);
    EXPECT_EQ(f.flash.current().has_value(), moment.current);
    if (!moment.lit) {
      EXPECT_EQ(changedOutside(before, f.window->grab().toImage(), QRegion()), 0);
    }
  }
  EXPECT_EQ(f.clock.armedAlarms(), 0);
  EXPECT_FALSE(f.flash.isVisible());
}

// Blinking draws only the frame and the band: nothing else of the window is painted again.
TEST(WindowFlash, TheFramesBlinksRepaintOnlyWhatItCovers) {
  ManualAnimationClock animations;
  FrameFixture f;
  auto flash = FlashFixture::red(0.2, 4);
  flash.text = QStringLiteral("Cue");
  struct PaintRegions : QObject {
    QWidget* window = nullptr;
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (event->type() == QEvent::Paint && widget && widget->window() == window) {
        ++paints;
        painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window, QPoint(0, 0)));
      }
      return false;
    }
  } regions;
  regions.window = f.window;
  f.actions.postFlashWindow(flash);
  f.advance(10);
  qApp->installEventFilter(&regions);
  f.advance(1190);  // four pulses: lit, dark, lit, ... and the end
  qApp->removeEventFilter(&regions);
  EXPECT_FALSE(f.flash.current());
  EXPECT_GT(regions.paints, 0);
  EXPECT_TRUE(regions.painted.subtracted(f.flash.frame()->drawnRegion()).isEmpty())
      << regions.painted.boundingRect().width() << "x" << regions.painted.boundingRect().height();
}

// Whether windows are composed is asked as each flash starts: a compositing manager started or
// stopped during the session changes how the next flash shows.
TEST(WindowFlash, EachFlashAsksWhetherWindowsAreComposed) {
  ManualAnimationClock animations;
  FrameFixture f;
  bool composed = false;
  int asked = 0;
  f.flash.setCompositingCheck([&] {
    ++asked;
    return composed;
  });
  f.actions.postFlashWindow(FlashFixture::red(0.2));
  EXPECT_EQ(f.flash.presentation(), WindowFlashView::Presentation::frame);
  EXPECT_TRUE(f.flash.frame()->isVisible());
  composed = true;
  f.actions.postFlashWindow(FlashFixture::red(0.2));  // replaces it
  EXPECT_EQ(f.flash.presentation(), WindowFlashView::Presentation::wash);
  EXPECT_FALSE(f.flash.frame()->isVisible());
  EXPECT_TRUE(f.flash.isVisible());
  composed = false;
  f.actions.postFlashWindow(FlashFixture::red(0.2));
  EXPECT_EQ(f.flash.presentation(), WindowFlashView::Presentation::frame);
  EXPECT_FALSE(f.flash.isVisible());
  EXPECT_TRUE(f.flash.frame()->isVisible());
  EXPECT_EQ(asked, 3);
}

TEST(WindowFlash, AFrameWaitingForItsClickBlinksUntilTheFrameIsClicked) {
  ManualAnimationClock animations;
  FrameFixture f;
  auto held = FlashFixture::red(0.2);
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  held.text = QStringLiteral("Call");
  f.actions.postFlashWindow(held);
  FlashFrameView* frame = f.flash.frame();
  int lit = 0;
  for (int pulse = 0; pulse < 20; ++pulse) {
    lit += frame->isVisible();
    f.advance(150);
    EXPECT_FALSE(frame->isVisible());
    f.advance(150);
  }
  EXPECT_EQ(lit, 20);
  ASSERT_TRUE(f.flash.current());
  ASSERT_TRUE(frame->isVisible());
  // A click inside the frame goes to the window; one on the band ends the flash.
  EXPECT_EQ(QApplication::widgetAt(frame->mapToGlobal(frame->rect().center())) == frame, false);
  QTest::mouseClick(frame, Qt::LeftButton, {}, frame->bandRect().center());
  EXPECT_FALSE(f.flash.current());
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(f.clock.armedAlarms(), 0);
}

}  // namespace
}  // namespace quorvel::test
