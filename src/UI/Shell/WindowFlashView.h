#pragma once

#include "UI/Shell/FlashWindowAction.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvel {

// The coloured wash a main window shows when asked to flash: each request pulses a set number
// of times (or until clicked) with an optional centred label; requests queue, and the same
// request (same id) is taken once while queued. It covers the whole window, takes clicks only
// while a flash is queued and never takes the keyboard focus. Main thread only.
class WindowFlashView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kIntensity = 0.8;
  static constexpr double kDefaultFontSize = 34;

  // Covers `window` (and follows its size).
  explicit WindowFlashView(QWidget* window);

  void enqueue(const FlashWindowAction& flash);
  // A click on the wash: fades it out and starts the next flash shortly after.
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
  void animateTo(double opacity, double seconds, QEasingCurve::Type curve);
  void setOpacity(double opacity);
  void updatePresence();

  QPointer<QWidget> window_;
  QList<FlashWindowAction> queue_;
  FlashWindowAction shown_;
  double opacity_ = 0;
  QUuid runID_ = QUuid::createUuid();
  QVariantAnimation animation_;
};

}  // namespace quorvel
