#include "ShellTestSupport.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/SecondaryTranscriptWindow.h"
#include "UI/Shell/WindowFlashView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

struct FlashFixture : ShellFixture {
  MainWindow* window = windows->openMainWindow();
  WindowFlashView& flash = window->flashView();

  static FlashWindowAction red(double duration, int repeats = 1) {
    FlashWindowAction action;
    action.color = RgbaColor{1, 0, 0, 0};  // alpha is not used
    action.duration = duration;
    action.repeats = repeats;
    return action;
  }
};

TEST(WindowFlash, ATimedFlashPulsesOverTheWholeWindowAndLeaves) {
  FlashFixture f;
  EXPECT_FALSE(f.flash.isVisible());
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));

  double peak = 0;
  QObject::connect(&f.flash, &WindowFlashView::currentOpacityChanged, [&peak](double value) { peak = std::max(peak, value); });
  f.actions.postFlashWindow(FlashFixture::red(0.4));
  EXPECT_TRUE(f.flash.isVisible());
  EXPECT_FALSE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(f.flash.geometry(), f.window->rect());

  ASSERT_TRUE(waitUntil([&] { return f.flash.currentOpacity() >= 0.79; }, 5s));
  // What a person sees in the middle of the window is the red wash.
  const QImage image = f.window->grab().toImage();
  const QColor centre = image.pixelColor(image.rect().center());
  EXPECT_GT(centre.red(), 180);
  EXPECT_LT(centre.green(), 90);

  ASSERT_TRUE(waitUntil([&] { return f.flash.queue().isEmpty(); }, 5s));
  EXPECT_NEAR(peak, WindowFlashView::kIntensity, 1e-9);
  EXPECT_EQ(f.flash.currentOpacity(), 0);
  EXPECT_FALSE(f.flash.isVisible());
}

TEST(WindowFlash, TheSameRequestQueuesOnceAndOthersWaitTheirTurn) {
  FlashFixture f;
  const auto first = FlashFixture::red(0.1);
  for (int i = 0; i < 5; ++i) f.actions.postFlashWindow(first);
  EXPECT_EQ(f.flash.queue().size(), 1);
  auto second = FlashFixture::red(0.1);
  second.text = QStringLiteral("<b>Stage</b> & call");
  f.actions.postFlashWindow(second);
  ASSERT_EQ(f.flash.queue().size(), 2);

  ASSERT_TRUE(waitUntil([&] { return f.flash.queue().size() == 1; }, 5s));
  EXPECT_EQ(f.flash.queue().first().id, second.id);
  ASSERT_TRUE(waitUntil([&] { return f.flash.queue().isEmpty(); }, 5s));
  // After it has left the queue the same request flashes again.
  f.actions.postFlashWindow(first);
  EXPECT_EQ(f.flash.queue().size(), 1);
}

TEST(WindowFlash, UntilAcknowledgedRunsUntilClickedThenTheNextStarts) {
  FlashFixture f;
  auto held = FlashFixture::red(0.05);
  held.mode = FlashWindowAction::Mode::untilAcknowledged;
  held.text = QStringLiteral("Call");
  const auto next = FlashFixture::red(0.05);
  f.actions.postFlashWindow(held);
  f.actions.postFlashWindow(next);

  // Several pulses go by (1.5 times the duration each) and it is still there.
  int rises = 0;
  bool wasHigh = false;
  QObject::connect(&f.flash, &WindowFlashView::currentOpacityChanged, [&](double value) {
    if (value >= 0.79 && !wasHigh) ++rises;
    wasHigh = value >= 0.79;
  });
  ASSERT_TRUE(waitUntil([&] { return rises >= 3; }, 5s));
  EXPECT_EQ(f.flash.queue().first().id, held.id);

  QTest::mouseClick(&f.flash, Qt::LeftButton, {}, f.flash.rect().center());
  ASSERT_EQ(f.flash.queue().size(), 1);
  EXPECT_EQ(f.flash.queue().first().id, next.id);
  ASSERT_TRUE(waitUntil([&] { return f.flash.queue().isEmpty(); }, 5s));
}

TEST(WindowFlash, TheWashNeverTakesTheKeyboardFocus) {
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
  spinEventLoop(100ms);
  EXPECT_EQ(f.flash.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(QApplication::focusWidget(), before);
  f.flash.acknowledge();
  EXPECT_TRUE(f.flash.queue().isEmpty());
  EXPECT_TRUE(f.flash.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(WindowFlash, EveryMainWindowFlashesButTranscriptWindowsNever) {
  FlashFixture f;
  auto* other = f.windows->openMainWindow(QUuid::createUuid());
  auto* transcript = f.windows->openWindow(Scenes::kTranscriptView, QUuid::createUuid());
  ASSERT_NE(transcript, nullptr);
  f.actions.postFlashWindow(FlashFixture::red(0.05));
  EXPECT_EQ(f.flash.queue().size(), 1);
  EXPECT_EQ(other->flashView().queue().size(), 1);
  EXPECT_EQ(transcript->findChild<WindowFlashView*>(), nullptr);
  // Acknowledging in one window leaves the other running.
  f.flash.acknowledge();
  EXPECT_EQ(other->flashView().queue().size(), 1);
  delete transcript;
}

}  // namespace
}  // namespace quorvel::test
