#pragma once

#include "UI/Shell/FlashWindowAction.h"
#include "UI/Shell/ReaderWindow.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace quorvel {

// The coloured wash a main window shows when asked to flash: each request pulses a set number
// of times (or until clicked) with an optional centred label; requests queue, and the same
// request (same id) is taken once while queued. It covers the whole window, takes clicks only
// while a flash is queued and never takes the keyboard focus.
// Where the view does not draw the wash itself, it only keeps the queue and hands each flash in
// turn to the window's own flash (ReaderWindow::flash), which the whole application shares.
// Main thread only.
class WindowFlashView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kIntensity = 0.8;
  static constexpr double kDefaultFontSize = 34;

  // Draws the wash itself, covering `window` (and following its size).
  explicit WindowFlashView(QWidget* window);
  // Hands each flash to `window`'s own flash; draws nothing and takes no clicks.
  WindowFlashView(QWidget* window, ReaderWindow readerWindow);

  bool drawsWash() const { return !readerWindow_; }

  void enqueue(const FlashWindowAction& flash);
  // A click on the wash: fades it out and starts the next flash shortly after. (With the
  // window's own flash, a click on its overlay does this.)
  void acknowledge();

  const QList<FlashWindowAction>& queue() const { return queue_; }
  double currentOpacity() const { return opacity_; }

 signals:
  void currentOpacityChanged(double opacity);
  void queueChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startFlash(const FlashWindowAction& flash);
  void pulse(const QUuid& run, qint64 index);
  void finishCurrentFlash();
  void presentFlash(const FlashWindowAction& flash);
  void windowFlashDidComplete();
  void animateTo(double opacity, double seconds, QEasingCurve::Type curve);
  void setOpacity(double opacity);
  void updatePresence();

  QPointer<QWidget> window_;
  std::optional<ReaderWindow> readerWindow_;
  QList<FlashWindowAction> queue_;
  FlashWindowAction shown_;
  double opacity_ = 0;
  QUuid runID_ = QUuid::createUuid();
  QVariantAnimation animation_;
};

}  // namespace quorvel
