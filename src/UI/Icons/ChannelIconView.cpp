/*
 * Shows a channel icon and, while its pulse is enabled, repaints on a timer, with the ring's frame
 * computed from a clock at each paint so that late ticks do not slow the pulse.
 */
#include "UI/Icons/ChannelIconView.h"

#include <QPainter>

#include <cmath>

namespace quorvel {

ChannelIconView::ChannelIconView(ChannelIconStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  frameTimer_.setInterval(33);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  updatePulse();
}

void ChannelIconView::setStyle(const ChannelIconStyle& style) {
  const bool sizeChanged = style.size != style_.size;
  style_ = style;
  updatePulse();
  if (sizeChanged) updateGeometry();
  update();
}

std::optional<PulseFrame> ChannelIconView::currentPulse() const {
  if (!pulsing_) return std::nullopt;
  return ChannelIcon::pulseFrame(pulseClock_.isValid() ? pulseClock_.elapsed() / 1000.0 : 0.0);
}

void ChannelIconView::updatePulse() {
  const bool pulsing = ChannelIcon::pulseEnabled(style_);
  // An unchanged state returns before the clock restarts, so a new colour or image does not make a
  // running ring jump.
  if (pulsing == pulsing_) return;
  pulsing_ = pulsing;
  // Starting or stopping resets the ring to its first frame.
  pulseClock_.restart();
  if (pulsing_) {
    frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
}

QSize ChannelIconView::sizeHint() const {
  // Rounded up so a fractional size still fits: 33.5 gives 34 wide and 36 high.
  const int side = static_cast<int>(std::ceil(style_.size));
  return QSize(side, side + 2);
}

void ChannelIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double x = (width() - style_.size) / 2.0;
  ChannelIcon::paint(painter, QRectF(x, 2, style_.size, style_.size), style_, currentPulse());
}

}  // namespace quorvel

#include "moc_ChannelIconView.cpp"
