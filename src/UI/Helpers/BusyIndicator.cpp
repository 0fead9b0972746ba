/*
 * A timer advances one angle and asks for a repaint, and the paint handler draws the arc from that
 * angle. The show and hide handlers start and stop the timer, so a hidden indicator causes no
 * repeated wake-ups.
 */
#include "UI/Helpers/BusyIndicator.h"

#include <QPainter>
#include <QPen>

namespace quorvel {

namespace {

constexpr int kStepDegrees = 30;
constexpr int kArcDegrees = 270;

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent, int side) : QWidget(parent), side_(side) {
  setFixedSize(side_, side_);
  setAccessibleName(tr("Waiting"));
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Twelve steps make a turn, so at 80 ms each a turn takes about 960 ms; the remainder keeps
    // the angle within 0 to 330.
    angle_ = (angle_ + kStepDegrees) % 360;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal width = std::max(1.5, side_ / 8.0);
  QPen pen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText), width);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The pen is centred on the ring, so the inset keeps the stroke inside the widget: side 16 gives
  // a pen of 2 and a ring 12 wide.
  const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
  // QPainter counts sixteenths of a degree, counter-clockwise: the gap runs round clockwise.
  painter.drawArc(ring, -angle_ * 16, kArcDegrees * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

}  // namespace quorvel

#include "moc_BusyIndicator.cpp"
