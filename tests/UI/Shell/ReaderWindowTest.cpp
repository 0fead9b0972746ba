/*
 * Tests the window flash from ReaderWindow::flash down to the overlay on the widget, then from a
 * posted action through the main windows. A WindowFlasher has one current overlay at a time: a new
 * flash ends the running one, and the overlay is let go when it finishes, is acknowledged or loses
 * its window. ManualAnimationClock moves time by hand, so tests can step to just before and just
 * after an end and count completions. FlashCounter counts flashes from the overlay's alpha. Some
 * checks wait for the event loop, because an overlay can be destroyed later than it is let go.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/FlashOverlayView.h"
#include "UI/Shell/FlashTiming.h"
#include "UI/Shell/FlashFrameView.h"
#include "UI/Shell/ReaderWindow.h"
#include "UI/Shell/WindowFlashView.h"
#include "UI/Shell/WindowFlasher.h"
#include "support/ManualAnimationClock.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Counts the flashes an overlay shows: each rise to the peak is one.
struct FlashCounter {
  int flashes = 0;
  double peak = 0;
  bool high = false;
  // The connection captures the counter itself, so the counter has to stay in place and alive for
  // as long as the overlay sends alphaChanged.
  void watch(FlashOverlayView* overlay) {
    QObject::connect(overlay, &FlashOverlayView::alphaChanged, [this](double alpha) {
      peak = std::max(peak, alpha);
      const bool nowHigh = alpha >= WindowFlasher::kPeakAlpha - 1e-9;
      // Counts the step up to the peak, not each value at it: alphas of 0, peak, peak, 0, peak
      // give 2 flashes. The tolerance above absorbs rounding in the animated value.
      if (nowHigh && !high) ++flashes;
      high = nowHigh;
    });
  }
};

// A shown widget of known size, since the overlay fills the window and the message box keeps its
// margins inside the overlay. Destroying the struct destroys the widget.
struct Window {
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
  Window() {
    widget->resize(480, 320);
    widget->show();
  }
};

// Uses the minimum duration, which the timings below count as 100 ms, so small clock steps pass
// whole flashes. It sets no text, hence there is no message box unless a test adds some.
WindowFlash shortFlash(int repeats = 1, WindowFlashMode mode = WindowFlashMode::timed) {
  WindowFlash flash;
  flash.color = Qt::red;
  flash.duration = FlashTiming::kMinimumDuration;
  flash.repeats = repeats;
  flash.mode = mode;
  return flash;
}

TEST(ReaderWindowFlash, ATimedFlashRunsItsCountThenLeavesAndCompletesOnce) {
  // Zero or fewer repeats still give the one flash that was asked for.
  const std::vector<std::pair<int, int>> cases{{3, 3}, {1, 1}, {0, 1}, {-5, 1}};
  for (const auto& [repeats, expected] : cases) {
    SCOPED_TRACE(repeats);
    Window window;
    ManualAnimationClock clock;
    WindowFlasher flasher;
    FlashCounter counter;
    // Connected before flash(), which shows the overlay right away; a later connection would miss
    // it.
    QObject::connect(&flasher, &WindowFlasher::overlayShown, [&counter](FlashOverlayView* overlay) { counter.watch(overlay); });
    int completions = 0;
    ReaderWindow(window.widget.get(), &flasher).flash(shortFlash(repeats), [&completions] { ++completions; });
    // A guarded pointer, as the overlay is deleted during the test and a plain one would dangle.
    QPointer<FlashOverlayView> overlay = flasher.currentOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), window.widget.get());
    EXPECT_EQ(overlay->geometry(), window.widget->rect());
    EXPECT_EQ(overlay->alpha(), 0);  // it fades in

    // Each flash lasts 100 ms, with a pause of as long between two.
    const int lasts = 200 * expected - 100;
    // For 3 flashes lasts is 200 * 3 - 100 = 500, three flashes and two pauses; for 1 it is 100.
    // The checks sit 20 ms before and 20 ms after that, so they bracket the end without depending
    // on the exact tick.
    clock.advanceBy(lasts - 20);
    EXPECT_EQ(completions, 0);
    // One overlay serves all the repeats instead of a new one for each flash.
    EXPECT_EQ(flasher.currentOverlay(), overlay);
    clock.advanceBy(40);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(counter.flashes, expected);
    EXPECT_NEAR(counter.peak, WindowFlasher::kPeakAlpha, 1e-9);
    EXPECT_EQ(flasher.currentOverlay(), nullptr);
    // The flasher has let go already, but the widget may be deleted later through the event loop,
    // so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return overlay.isNull(); }));
    // Well past the end, to show that nothing left running completes a second time.
    clock.advanceBy(500);
    EXPECT_EQ(completions, 1);
  }
}

TEST(ReaderWindowFlash, TheWashAndItsMessageAreWhatThePersonSees) {
  Window window;
  ManualAnimationClock clock;
  WindowFlasher flasher;
  WindowFlash flash = shortFlash(1, WindowFlashMode::untilAcknowledged);
  flash.color = QColor::fromRgbF(0, 0, 1, 0);  // the colour's own alpha does not matter
  flash.text = QStringLiteral("<b>Stand by</b>");
  flash.fontSize = 20;
  ReaderWindow(window.widget.get(), &flasher).flash(flash);
  FlashOverlayView* overlay = flasher.currentOverlay();
  clock.advanceBy(40);  // faded in, and held
  ASSERT_EQ(overlay->alpha(), WindowFlasher::kPeakAlpha);

  // grab() renders the window with its children, so the overlay is in the picture. The corner lies
  // outside the message box and shows the wash.
  const QImage image = window.widget->grab().toImage();
  const QColor corner = image.pixelColor(5, 5);
  // The bounds are loose, as the exact pixel depends on how the wash blends with the window's
  // background. Strong blue and little red also show that the alpha of 0 in the flash colour was
  // not used.
  EXPECT_GT(corner.blue(), 180);
  EXPECT_LT(corner.red(), 80);
  // The message box is dark and centred, the text drawn as it is.
  const QRect box = overlay->messageBoxRect();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(box.center(), overlay->rect().center());
  // Just inside the box's left edge at mid height. Blue has to fall from above 180 in the corner
  // to below 90 here, so the box darkens the wash.
  const QColor inBox = image.pixelColor(box.left() + 4, box.center().y());
  EXPECT_LT(inBox.blue(), 90);
  EXPECT_EQ(overlay->displayedLines(), QStringList{QStringLiteral("<b>Stand by</b>")});
  flasher.acknowledge();
}

TEST(ReaderWindowFlash, ALongMessageIsCutAtItsTailInsideTheMargins) {
  Window window;
  WindowFlasher flasher;
  WindowFlash flash = shortFlash(1, WindowFlashMode::untilAcknowledged);
  // 34 characters repeated 20 times make 680, far more than one line of this window holds at size
  // 24.
  flash.text = QString(QStringLiteral("Everyone to the stage door please ")).repeated(20);
  flash.fontSize = 24;
  ReaderWindow(window.widget.get(), &flasher).flash(flash);
  FlashOverlayView* overlay = flasher.currentOverlay();
  const QRect box = overlay->messageBoxRect();
  EXPECT_GE(box.left(), 40);
  EXPECT_GE(box.top(), 40);
  // The window is 480 by 320, so the box has to stay between 40 and 440 across and between 40 and
  // 280 down.
  EXPECT_LE(box.right(), overlay->width() - 40);
  EXPECT_LE(box.bottom(), overlay->height() - 40);
  const QStringList lines = overlay->displayedLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Everyone to")));
  // U+2026 is the ellipsis character. A single line that keeps its start and ends in it shows that
  // the text was cut, not wrapped.
  EXPECT_TRUE(lines.first().endsWith(QChar(0x2026)));

  // Without text there is no message box at all.
  ReaderWindow(window.widget.get(), &flasher).flash(shortFlash());
  // The new flash has taken the place of the held one, so this is a different overlay and the
  // earlier pointer must not be used any more.
  EXPECT_TRUE(flasher.currentOverlay()->messageBoxRect().isEmpty());
  EXPECT_TRUE(flasher.currentOverlay()->displayedLines().isEmpty());
}

TEST(ReaderWindowFlash, UntilAcknowledgedFlashesOnUntilClickedAnywhereAndATimedOneIgnoresClicks) {
  Window window;
  ManualAnimationClock clock;
  WindowFlasher flasher;
  FlashCounter counter;
  QObject::connect(&flasher, &WindowFlasher::overlayShown, [&counter](FlashOverlayView* overlay) { counter.watch(overlay); });
  int completions = 0;
  // The repeat count of 1 does not limit a held flash; it goes on until the click.
  WindowFlash held = shortFlash(1, WindowFlashMode::untilAcknowledged);
  held.text = QStringLiteral("Call");
  ReaderWindow(window.widget.get(), &flasher).flash(held, [&completions] { ++completions; });
  QPointer<FlashOverlayView> overlay = flasher.currentOverlay();
  // The third flash is held at its peak 450 ms in, and a timed one would be long over.
  clock.advanceBy(450);
  // Flashes start at 0, 200 and 400 ms, so 450 falls in the middle of the third.
  EXPECT_EQ(counter.flashes, 3);
  EXPECT_EQ(completions, 0);

  // On the message box itself: it fades away, then completes.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->messageBoxRect().center());
  // The click releases the overlay from the flasher at once, while the widget itself goes on
  // fading. The completion waits for the end of that fade, which is why the overlay is followed
  // through its own pointer below.
  EXPECT_EQ(flasher.currentOverlay(), nullptr);
  clock.advanceBy(WindowFlasher::kAcknowledgeFadeMilliseconds - 20);
  EXPECT_EQ(completions, 0);
  EXPECT_GT(overlay->alpha(), 0);
  clock.advanceBy(40);
  EXPECT_EQ(completions, 1);
  ASSERT_TRUE(waitUntil([&] { return overlay.isNull(); }));

  int timedCompletions = 0;
  ReaderWindow(window.widget.get(), &flasher).flash(shortFlash(3), [&timedCompletions] { ++timedCompletions; });
  FlashOverlayView* timed = flasher.currentOverlay();
  QTest::mouseClick(timed, Qt::LeftButton, {}, timed->rect().center());
  // Same overlay and no completion: a timed flash keeps its schedule, here 500 ms for three
  // flashes, which the 520 ms step below passes.
  EXPECT_EQ(flasher.currentOverlay(), timed);
  EXPECT_EQ(timedCompletions, 0);
  clock.advanceBy(520);
  EXPECT_EQ(timedCompletions, 1);
}

TEST(ReaderWindowFlash, AFlashOnAnotherWindowEndsTheRunningOneFirst) {
  Window first;
  Window second;
  ManualAnimationClock clock;
  WindowFlasher flasher;
  std::vector<QString> events;
  // Shows and completions go into one list, so their order can be compared. The window's name is
  // read when the signal arrives, so setting the names after connecting is early enough.
  QObject::connect(&flasher, &WindowFlasher::overlayShown, [&events](FlashOverlayView* overlay) {
    events.push_back(QStringLiteral("shown on ") + overlay->parentWidget()->objectName());
  });
  first.widget->setObjectName(QStringLiteral("first"));
  second.widget->setObjectName(QStringLiteral("second"));

  ReaderWindow(first.widget.get(), &flasher)
      .flash(shortFlash(1, WindowFlashMode::untilAcknowledged), [&events] { events.push_back(QStringLiteral("first done")); });
  QPointer<FlashOverlayView> old = flasher.currentOverlay();
  ReaderWindow(second.widget.get(), &flasher).flash(shortFlash(), [&events] { events.push_back(QStringLiteral("second done")); });

  // The clock has not moved: replacing a held flash ends it without a click or a fade, and its
  // completion runs before the new overlay is announced.
  const std::vector<QString> expected{QStringLiteral("shown on first"), QStringLiteral("first done"),
                                      QStringLiteral("shown on second")};
  EXPECT_EQ(events, expected);
  // The old widget may still await deletion, so being hidden is enough.
  EXPECT_TRUE(old.isNull() || !old->isVisible());
  EXPECT_EQ(flasher.currentOverlay()->parentWidget(), second.widget.get());
  clock.advanceBy(120);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back(), QStringLiteral("second done"));
}

TEST(ReaderWindowFlash, AWindowThatIsGoneGetsNoFlashAndItsCompletionNeverRuns) {
  ManualAnimationClock clock;
  WindowFlasher flasher;
  Window window;
  int firstDone = 0;
  ReaderWindow(window.widget.get(), &flasher)
      .flash(shortFlash(1, WindowFlashMode::untilAcknowledged), [&firstDone] { ++firstDone; });

  auto gone = std::make_unique<QWidget>();
  ReaderWindow reader(gone.get(), &flasher);
  // The reader was made while the widget lived and now has to notice that it is gone, rather than
  // use the pointer it was given.
  gone.reset();
  bool ran = false;
  reader.flash(shortFlash(), [&ran] { ran = true; });
  // The running flash still ended.
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(flasher.currentOverlay(), nullptr);
  clock.advanceBy(300);
  EXPECT_FALSE(ran);
}

TEST(ReaderWindowFlash, ClosingTheWindowMidFlashLeavesTheFlasherReady) {
  ManualAnimationClock clock;
  WindowFlasher flasher;
  auto window = std::make_unique<Window>();
  bool ran = false;
  ReaderWindow(window->widget.get(), &flasher)
      .flash(shortFlash(1, WindowFlashMode::untilAcknowledged), [&ran] { ran = true; });
  // Takes the overlay away along with its window. Unlike a replaced flash, this one drops its
  // completion, as the last check of the test shows.
  window.reset();
  EXPECT_EQ(flasher.currentOverlay(), nullptr);

  Window next;
  int done = 0;
  ReaderWindow(next.widget.get(), &flasher).flash(shortFlash(), [&done] { ++done; });
  clock.advanceBy(120);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(ran);
}

TEST(ReaderWindow, FlagsFollowTheWindow) {
  Window window;
  ReaderWindow reader(window.widget.get());
  EXPECT_FALSE(reader.isFloating());
  reader.setFloating(true);
  EXPECT_TRUE(window.widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.widget->isVisible());  // it comes back after the flag change
  reader.setFloating(false);
  EXPECT_FALSE(reader.isFloating());

  // Set on the widget directly, so isTranslucent() has to read the window's real opacity and not
  // remember calls to setTranslucent().
  window.widget->setWindowOpacity(0.95);
  EXPECT_TRUE(reader.isTranslucent());
  reader.setTranslucent(false);
  EXPECT_DOUBLE_EQ(window.widget->windowOpacity(), 1.0);
  reader.setTranslucent(true);
  // Qt keeps the opacity in 255 steps, so the value read back can be off by up to 1/255, about
  // 0.004. Full opacity comes back exactly.
  EXPECT_NEAR(window.widget->windowOpacity(), ReaderWindow::kTranslucentOpacity, 0.01);

  reader.setReleasedWhenClosed(true);
  EXPECT_TRUE(window.widget->testAttribute(Qt::WA_DeleteOnClose));
  // Switched off again because a unique_ptr owns this widget, and a widget that deletes itself on
  // close would be deleted twice.
  reader.setReleasedWhenClosed(false);
  EXPECT_FALSE(reader.isReleasedWhenClosed());

  reader.hide();
  EXPECT_FALSE(window.widget->isVisible());
  reader.show();
  EXPECT_TRUE(window.widget->isVisible());
}

// Main windows that hand their flashes to the window-level flash.
struct WindowLevelFlashFixture : ShellFixture {
  WindowLevelFlashFixture() {
    // Applied in the constructor, so it is in force before a test opens a main window.
    SystemCapabilities::Overrides overrides;
    overrides.viewDrawnWindowFlash = false;
    windows->setSystemCapabilities(SystemCapabilities(overrides));
  }
  // Each call builds a fresh action that counts as a new request; posting the same object again
  // does not.
  static FlashWindowAction request(double duration = 0.1) {
    FlashWindowAction action;
    action.color = RgbaColor{0, 1, 0, 1};
    action.duration = duration;
    return action;
  }
};

TEST(WindowFlashReaderPath, ANewRequestReplacesTheShownOneOnTheWindowOwnFlash) {
  WindowLevelFlashFixture f;
  ManualAnimationClock clock;
  MainWindow* window = f.windows->openMainWindow();
  WindowFlashView& view = window->flashView();
  EXPECT_FALSE(view.drawsWash());
  WindowFlasher& flasher = f.windows->windowFlasher();

  std::vector<QPointer<FlashOverlayView>> shown;
  QObject::connect(&flasher, &WindowFlasher::overlayShown,
                   [&shown](FlashOverlayView* overlay) { shown.emplace_back(overlay); });
  const auto first = WindowLevelFlashFixture::request(5.0);
  for (int i = 0; i < 3; ++i) f.actions.postFlashWindow(first);  // the same request is taken once
  ASSERT_EQ(shown.size(), 1u);
  // The view keeps track of the request but stays hidden, as the overlay on the window shows the
  // flash.
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(flasher.currentOverlay()->parentWidget(), window);

  // Long before the first would end, the second takes its place at once.
  auto second = WindowLevelFlashFixture::request();
  second.mode = FlashWindowAction::Mode::untilAcknowledged;
  f.actions.postFlashWindow(second);
  ASSERT_TRUE(view.current());
  // Ending the first flash happens while the second takes over, and must not clear the request the
  // view has just accepted.
  EXPECT_EQ(view.current()->id, second.id);
  ASSERT_EQ(shown.size(), 2u);
  // The clock has stood still so far, so the replacement alone removed the first overlay.
  EXPECT_TRUE(shown[0].isNull() || !shown[0]->isVisible());
  ASSERT_EQ(flasher.currentOverlay(), shown[1]);
  EXPECT_EQ(flasher.currentOverlay()->mode(), WindowFlashMode::untilAcknowledged);

  QTest::mouseClick(flasher.currentOverlay(), Qt::LeftButton);
  clock.advanceBy(WindowFlasher::kAcknowledgeFadeMilliseconds + 20);
  // The end of the fade travels back from the flasher to the view, which then drops its request.
  EXPECT_FALSE(view.current());
  EXPECT_EQ(shown.size(), 2u);
}

TEST(WindowFlashReaderPath, WithTwoMainWindowsOnlyTheLastToAskShowsTheFlash) {
  WindowLevelFlashFixture f;
  ManualAnimationClock clock;
  MainWindow* first = f.windows->openMainWindow();
  MainWindow* second = f.windows->openMainWindow(QUuid::createUuid());
  auto held = WindowLevelFlashFixture::request();
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  f.actions.postFlashWindow(held);

  WindowFlasher& flasher = f.windows->windowFlasher();
  ASSERT_NE(flasher.currentOverlay(), nullptr);
  // Both windows take the action and hand it to the one flasher. The second window's flash ends
  // the first one's, which also clears the first view's request.
  EXPECT_EQ(flasher.currentOverlay()->parentWidget(), second);
  EXPECT_FALSE(first->flashView().current());
  EXPECT_TRUE(second->flashView().current());
  // An overlay of the ended flash can linger as a hidden child until it is deleted, so visibility
  // is checked, not absence.
  for (auto* overlay : first->findChildren<FlashOverlayView*>()) EXPECT_FALSE(overlay->isVisible());
  flasher.acknowledge();
  clock.advanceBy(WindowFlasher::kAcknowledgeFadeMilliseconds + 20);
  EXPECT_FALSE(second->flashView().current());
}

TEST(WindowFlashReaderPath, MainWindowsDrawTheirOwnWashByDefault) {
  ShellFixture f;
  // With no overrides the capability is on; WindowLevelFlashFixture switches it off.
  EXPECT_TRUE(SystemCapabilities().isViewDrawnWindowFlashAvailable());
  MainWindow* window = f.windows->openMainWindow();
  EXPECT_TRUE(window->flashView().drawsWash());
  // Where windows are composed the wash; where not, the view's own frame.
  window->flashView().setCompositingCheck([] { return true; });
  f.actions.postFlashWindow(WindowLevelFlashFixture::request());
  EXPECT_EQ(f.windows->windowFlasher().currentOverlay(), nullptr);
  EXPECT_TRUE(window->flashView().isVisible());
  // Swaps the check for the next request, which has to be a new action because a repeated one is
  // taken once.
  window->flashView().setCompositingCheck([] { return false; });
  f.actions.postFlashWindow(WindowLevelFlashFixture::request());
  // Still no overlay from the flasher: losing compositing changes how the view draws the flash,
  // not who draws it.
  EXPECT_EQ(f.windows->windowFlasher().currentOverlay(), nullptr);
  ASSERT_NE(window->flashView().frame(), nullptr);
  EXPECT_TRUE(window->flashView().frame()->isVisible());
}

}  // namespace
}  // namespace quorvel::test
