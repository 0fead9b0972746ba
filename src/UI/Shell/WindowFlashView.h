#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "UI/Shell/FlashFrameView.h"
#include "UI/Shell/FlashWindowAction.h"
#include "UI/Shell/ReaderWindow.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

// The coloured wash a main window shows when asked to flash: each request pulses a set number
// of times (or until clicked) with an optional centred label. A new request replaces the one
// showing at once, colour, label and timing; the same request (same id) while it shows is taken
// once. It covers the whole window, takes clicks only while a flash shows and never takes the
// keyboard focus.
// The wash is a frameless translucent window of its own above the main window, drawn once per
// flash; its fades only change that window's opacity, which the window system applies, so a
// running flash draws nothing frame by frame. That window and its drawing surface are made,
// unseen, a moment after the main window shows or changes size, so the first flash costs no
// more than later ones.
// Where the view does not draw the wash itself, it hands each flash to the window's own flash
// (ReaderWindow::flash), which the whole application shares, and draws nothing.
// Where nothing composes windows, a window's opacity is not shown and the wash would hide the
// whole window; there each flash shows instead as a frame with a text band (FlashFrameView),
// lit for the part of each pulse the wash would show and dark for the rest, so the window stays
// readable. Which of the two is asked of WindowCompositing as each flash starts.
// One animation (or, for the frame, one timer) drives a whole flash, so nothing of a replaced
// flash runs on. Main thread only.
class WindowFlashView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kIntensity = 0.8;
  static constexpr double kDefaultFontSize = 34;
  static constexpr int kAcknowledgeFadeMilliseconds = 150;
  static constexpr int kPreparationDelayMilliseconds = 300;

  // Draws the wash itself, covering `window` (and following its position and size).
  explicit WindowFlashView(QWidget* window);
  // Hands each flash to `window`'s own flash; draws nothing and takes no clicks.
  WindowFlashView(QWidget* window, ReaderWindow readerWindow);

  bool drawsWash() const { return !readerWindow_; }

  // How the flash showing (or the last one) is shown.
  enum class Presentation { wash, frame };
  Presentation presentation() const { return presentation_; }
  // Whether the desktop composes windows, asked as each flash starts; WindowCompositing's
  // answer unless set.
  void setCompositingCheck(std::function<bool()> check) { compositing_ = std::move(check); }
  // Times the frame's blinks; the system's clock unless set.
  void setClock(MainThreadClock& clock) { blinks_.setClock(clock); }
  // The frame shown where nothing composes windows (none when the window's own flash is used).
  FlashFrameView* frame() const { return frame_; }

  void enqueue(const FlashWindowAction& flash);
  // A click on the wash: ends the flash with a short fade. (With the window's own flash, a
  // click on its overlay does this.)
  void acknowledge();

  // The flash showing, if any.
  const std::optional<FlashWindowAction>& current() const { return current_; }
  double currentOpacity() const { return opacity_; }
  // The opacity the wash's window is given, in the steps a screen shows (the window system
  // applies it where it fades windows).
  double washOpacity() const { return windowOpacity_; }
  // The wash's opacity `elapsed` milliseconds into a pulse of a flash of `duration` seconds:
  // a rise to kIntensity over the first quarter of the duration, a hold to its half, a fall
  // over the third quarter, then nothing until the pulse ends at 1.5 times the duration.
  static double pulseOpacity(double elapsed, double duration);

 signals:
  void currentOpacityChanged(double opacity);
  void currentChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startFlash(const FlashWindowAction& flash);
  void startBlinks(const FlashWindowAction& flash);
  void blink();
  void stopPulses();
  void finishCurrentFlash();
  void presentFlash(const FlashWindowAction& flash);
  void windowFlashDidComplete(const QUuid& id);
  void setOpacity(double opacity);
  void updatePresence();
  void followWindow();
  void setTakesClicks(bool takesClicks);
  void schedulePreparation();
  void prepare();
  void paintWash(QPainter& painter, const FlashWindowAction& flash);

  QPointer<QWidget> window_;
  std::optional<ReaderWindow> readerWindow_;
  std::optional<FlashWindowAction> current_;
  // What the wash shows: the current flash, or the last one while it fades after a click.
  FlashWindowAction shown_;
  double shownDuration_ = 0;
  double opacity_ = 0;
  // What the wash's window was last given, in the steps a screen shows.
  double windowOpacity_ = -1;
  // Milliseconds into the current pulse, looping once per pulse.
  QVariantAnimation pulses_;
  // The short fade after a click.
  QVariantAnimation fade_;
  // Prepares the wash a moment after the window is shown or resized, not during a flash.
  QTimer preparation_;
  QSize preparedSize_;
  std::function<bool()> compositing_;
  Presentation presentation_ = Presentation::wash;
  QPointer<FlashFrameView> frame_;
  // The frame's next change: lit at each pulse's start, dark from three quarters of the duration.
  ClockTimer blinks_;
  qint64 halfPulses_ = 0;
  bool frameLit_ = false;
};

}  // namespace quorvel
