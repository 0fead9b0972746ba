#pragma once

#include <QTimer>
#include <QWidget>

namespace quorvel {

// A small spinning arc that says "working, wait": drawn in the palette's text colour, turning
// only while it is visible. Main thread only.
class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr, int side = 16);

  QSize sizeHint() const override { return {side_, side_}; }
  bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int side_;
  int angle_ = 0;
  QTimer timer_;
};

}  // namespace quorvel
