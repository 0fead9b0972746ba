#pragma once

#include "UI/Shell/WindowFlashMode.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quorvel {

// The colour wash a window shows while it flashes through its ReaderWindow: the colour over the
// whole window, and a centred message box when there is text, all faded together by `alpha`.
// In `untilAcknowledged` mode a click anywhere on it (message box included) runs the dismiss
// action. It never takes the keyboard focus. Main thread only.
class FlashOverlayView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kColourOpacity = 0.85;
  static constexpr int kBoxMargin = 40;
  static constexpr int kLabelPadding = 20;
  static constexpr double kBoxCornerRadius = 20;

  // Covers `window` and follows its size; starts invisible (alpha 0).
  FlashOverlayView(QWidget* window, const QColor& color, const QString& text, double fontSize,
                   WindowFlashMode mode);

  WindowFlashMode mode() const { return mode_; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // Animates `alpha` to `target` over `milliseconds` (at once for 0), then runs `done`. A new
  // animation replaces the running one, whose `done` is then never run.
  void animateAlpha(double target, int milliseconds, std::function<void()> done = {});

  void setDismissAction(std::function<void()> action) { dismissAction_ = std::move(action); }

  // The message box, centred and kept 40 points inside the overlay; empty without text.
  QRect messageBoxRect() const;
  // The message as drawn: one entry per line, cut at the tail with an ellipsis where it does not fit.
  QStringList displayedLines() const;

 signals:
  void alphaChanged(double alpha);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFont messageFont() const;
  QRect labelArea() const;

  QPointer<QWidget> window_;
  QColor base_;
  QString text_;
  double fontSize_;
  WindowFlashMode mode_;
  double alpha_ = 0;
  QPointer<QVariantAnimation> animation_;
  std::function<void()> dismissAction_;
};

}  // namespace quorvel
