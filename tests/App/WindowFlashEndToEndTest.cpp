// The built application flashing its window on a desktop of its own, with and without a
// compositing manager, as a person sees the screen.

#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "ComposableDesktop.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QRect>
#include <QUdpSocket>

#include <lo/lo.h>

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace flash_on_screen {

// A flash of `seconds` per pulse, `repeats` times, in red with a text, run by an OSC message to `address`.
Automation flashOn(const QString& address, double seconds, int repeats) {
  Automation automation = Automation::makeNew();
  automation.name = address;
  automation.trigger.value = OSCTrigger{address, {}};
  FlashWindowPayload flash;
  flash.color.set_red(1);
  flash.color.set_green(0);
  flash.color.set_blue(0);
  flash.color.set_alpha(1);
  flash.text = QStringLiteral("Stage call");
  flash.duration = seconds;
  flash.repeats = repeats;
  SequencedAutomationAction step;
  step.action.value = flash;
  automation.actions = {step};
  return automation;
}

bool reddish(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

// Where two screenshots differ, and how many pixels do.
struct Difference {
  QRect bounds;
  int pixels = 0;
};

Difference differenceOf(const QImage& before, const QImage& after) {
  Difference difference;
  if (before.size() != after.size()) return difference;
  for (int y = 0; y < before.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
    for (int x = 0; x < before.width(); ++x) {
      if ((a[x] & 0xffffff) == (b[x] & 0xffffff)) continue;
      ++difference.pixels;
      difference.bounds |= QRect(x, y, 1, 1);
    }
  }
  return difference;
}

// Pixels of `window` (where the flash drew) that changed, leaving out a band `edge` deep on
// every side and `top` deep at the top, where the frame and its text band are.
int changedInside(const QImage& before, const QImage& after, const QRect& window, int edge, int top) {
  const QRect inside = window.adjusted(edge, top, -edge, -edge);
  int changed = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) changed += (before.pixel(x, y) & 0xffffff) != (after.pixel(x, y) & 0xffffff);
  }
  return changed;
}

class FlashingApp {
 public:
  FlashingApp() {
    port_ = freePort<QUdpSocket>();
    writeStoredSettings(home_, [&](DataController& writer) {
      enableUdpOsc(writer, port_);
      SessionConfiguration configuration;
      configuration.setName(QStringLiteral("Flashes"));
      configuration.setAutomations(makeAutomationMessages({flashOn(QStringLiteral("/e2e/frame"), 3, 2),
                                                           flashOn(QStringLiteral("/e2e/wash"), 3, 1),
                                                           flashOn(QStringLiteral("/e2e/again"), 3, 1)}));
      writer.setConfiguration(configuration);
    });
    target_ = lo_address_new("127.0.0.1", std::to_string(port_).c_str());
  }
  ~FlashingApp() { lo_address_free(target_); }

  const TemporaryHome& home() const { return home_; }
  void trigger(const char* address) { lo_send(target_, address, ""); }

 private:
  TemporaryHome home_;
  std::uint16_t port_ = 0;
  lo_address target_ = nullptr;
};

}  // namespace flash_on_screen

using namespace flash_on_screen;

// Without a compositing manager a window's opacity is not shown: the flash is a frame and a
// band that blink, and the transcript inside stays as it was. With one started during the
// session, the next flash is the faded wash; once it is stopped, the frame again.
TEST(WindowFlashApp, WithoutCompositingTheFlashLeavesTheWindowReadableAndWithItTheWashFades) {
  ComposableDesktop desktop;
  ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
  ASSERT_FALSE(desktop.composited());
  FlashingApp flashing;
  RunningApp app(desktop.joined(flashing.home().environment()));
  ASSERT_TRUE(app.launched()) << app.output();

  // The window is on screen once the screen stops changing and shows more than the desktop.
  const QImage empty = desktop.screenshot();
  QImage before;
  ASSERT_TRUE(waitUntil(
      [&] {
        const QImage now = desktop.screenshot();
        const bool settled = now == before && differenceOf(empty, now).pixels > 100'000;
        before = now;
        return settled;
      },
      60s))
      << app.output();

  // The first pulse: the frame and its band show, the rest of the window does not change.
  const qsizetype startOfFrame = app.outputSize();
  QImage lit;
  Difference flashed;
  const bool seen = waitUntil(
      [&] {
        flashing.trigger("/e2e/frame");  // one flash however often: the same action while it shows
        lit = desktop.screenshot();
        flashed = differenceOf(before, lit);
        return flashed.pixels > 1000;
      },
      60s);
  ASSERT_TRUE(seen) << app.output();
  const QRect window = flashed.bounds;
  ASSERT_GT(window.width(), 300);
  ASSERT_GT(window.height(), 200);
  EXPECT_TRUE(reddish(lit.pixel(window.left() + 2, window.center().y())));
  EXPECT_TRUE(reddish(lit.pixel(window.right() - 2, window.center().y())));
  EXPECT_TRUE(reddish(lit.pixel(window.center().x() / 2 + window.left() / 2, window.bottom() - 2)));
  EXPECT_EQ(changedInside(before, lit, window, 12, 80), 0) << "pixels of the window's content hidden by the flash";
  EXPECT_LT(flashed.pixels, window.width() * window.height() / 5);

  // Its two pulses: dark, lit again, dark, then it ends.
  auto frameShows = [&] { return differenceOf(before, desktop.screenshot()).pixels > 1000; };
  EXPECT_TRUE(waitUntil([&] { return !frameShows(); }, 60s));
  EXPECT_TRUE(waitUntil(frameShows, 60s));
  EXPECT_TRUE(waitUntil([&] { return !frameShows(); }, 60s));
  EXPECT_TRUE(waitUntil([&] { return app.outputSince(startOfFrame).contains("Window flash ended"); }, 60s))
      << app.output();
  EXPECT_TRUE(app.outputSince(startOfFrame).contains("Window flash started as a blinking frame")) << app.output();
  EXPECT_EQ(differenceOf(before, desktop.screenshot()).pixels, 0);

  // A compositing manager starts: the next flash is the wash, faded to its peak over the
  // whole window, the window showing through it.
  ASSERT_TRUE(desktop.startCompositing());
  QImage composed;
  ASSERT_TRUE(waitUntil([&] { return (composed = desktop.screenshot()) == desktop.screenshot(); }, 60s));
  const QPoint centre = window.center();
  const QRgb under = composed.pixel(centre);
  const qsizetype startOfWash = app.outputSize();
  bool blended = false;
  const bool washed = waitUntil(
      [&] {
        flashing.trigger("/e2e/wash");
        const QRgb now = desktop.screenshot().pixel(centre);
        // Between what the window shows and the flash's red: neither of them.
        blended = blended || (qRed(now) > 150 && now != under && !reddish(now) && qGreen(now) < qGreen(under));
        return blended;
      },
      60s);
  EXPECT_TRUE(washed) << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.outputSince(startOfWash).contains("Window flash started as a faded wash"); }, 60s))
      << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.outputSince(startOfWash).contains("Window flash ended"); }, 60s)) << app.output();

  // It stops: the frame again.
  ASSERT_TRUE(desktop.stopCompositing());
  QImage plain;
  ASSERT_TRUE(waitUntil([&] { return (plain = desktop.screenshot()) == desktop.screenshot(); }, 60s));
  const qsizetype startOfAgain = app.outputSize();
  QImage again;
  ASSERT_TRUE(waitUntil(
      [&] {
        flashing.trigger("/e2e/again");
        again = desktop.screenshot();
        return differenceOf(plain, again).pixels > 1000;
      },
      60s))
      << app.output();
  EXPECT_TRUE(reddish(again.pixel(window.left() + 2, window.center().y())));
  EXPECT_EQ(changedInside(plain, again, window, 12, 80), 0) << "pixels of the window's content hidden by the flash";
  EXPECT_TRUE(app.outputSince(startOfAgain).contains("Window flash started as a blinking frame")) << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.outputSince(startOfAgain).contains("Window flash ended"); }, 60s)) << app.output();

  EXPECT_TRUE(app.terminate()) << app.output();
}
