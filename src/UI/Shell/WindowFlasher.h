#pragma once

#include "UI/Shell/FlashOverlayView.h"
#include "UI/Shell/WindowFlashMode.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace quorvel {

// What a window flash shows and how long: `duration` is one flash from the start of its fade-in
// to the end of its fade-out; `repeats` counts flashes in `timed` mode (at least one).
struct WindowFlash {
  QColor color = Qt::white;
  int repeats = 1;
  QString text;
  double duration = 0.5;
  double fontSize = 34;
  WindowFlashMode mode = WindowFlashMode::timed;
};

// The application's one window flash: at most one overlay exists at a time, on whichever window
// asked last, and a new flash ends the running one at once (its completion runs first). Each
// flash fades in to 0.99 over a quarter of its duration, holds for half, fades out over the last
// quarter and pauses a whole duration before the next, all of it timed by Qt's animation clock.
// Main thread only.
class WindowFlasher : public QObject {
  Q_OBJECT

 public:
  static constexpr double kPeakAlpha = 0.99;
  static constexpr int kAcknowledgeFadeMilliseconds = 150;

  using QObject::QObject;
  ~WindowFlasher() override;

  // Flashes `window`. A window that is gone gets no flash, and `completion` is dropped unrun;
  // otherwise `completion` runs once when this flash ends (finished, clicked or replaced).
  void flash(QWidget* window, const WindowFlash& flash, std::function<void()> completion = {});
  // Ends the running flash as a click does: a short fade, then removal and its completion.
  void acknowledge();

  // The overlay of the running flash, if any.
  FlashOverlayView* currentOverlay() const { return current_; }

 signals:
  // A flash's overlay was added to its window.
  void overlayShown(quorvel::FlashOverlayView* overlay);

 private:
  void finish(FlashOverlayView* overlay);
  void fadeIn(FlashOverlayView* overlay, double duration, qint64 remaining);
  void fadeOut(FlashOverlayView* overlay, double duration, qint64 remaining);

  void setCurrent(FlashOverlayView* overlay);

  QPointer<FlashOverlayView> current_;
  const QObject* currentObject_ = nullptr;  // the same overlay, for its destroyed signal
  std::function<void()> completion_;
};

}  // namespace quorvel
