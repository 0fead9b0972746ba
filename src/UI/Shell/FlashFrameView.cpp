/*
 * Draws a coloured frame along the window's edges, with an optional line of text in a band at the
 * top. present() stores the look and layOut() turns it into geometry, shortened text and a mask,
 * which paintEvent() then fills. An event filter on the window repeats the layout on resize.
 */
#include "UI/Shell/FlashFrameView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel {

// The window must not be null. The view starts hidden, and present() does not show it.
FlashFrameView::FlashFrameView(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("windowFlashFrame"));
  setFocusPolicy(Qt::NoFocus);
  // Every pixel it owns is painted: nothing under it is drawn first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
  window->installEventFilter(this);
  layOut();
}

void FlashFrameView::present(const QColor& colour, const QString& text, double fontSize) {
  colour_ = colour;
  // Forced opaque because the opaque paint attribute promises that no background shows through.
  colour_.setAlphaF(1.0f);
  text_ = text;
  fontSize_ = fontSize;
  layOut();
  update();
}

// The frame is the full rectangle minus its inner part: with a width of 4, a 200 by 100 view
// leaves a hole of 192 by 92.
QRegion FlashFrameView::drawnRegion() const {
  const QRect all = rect();
  QRegion region = QRegion(all).subtracted(all.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth));
  return band_.isEmpty() ? region : region.united(band_);
}

QFont FlashFrameView::bandFont() const {
  QFont font = this->font();
  // Zero, negative, infinite and NaN sizes fall back to the largest size; others are clamped, so
  // 0.5 becomes 1.
  const double wanted = fontSize_ > 0 && std::isfinite(fontSize_) ? fontSize_ : kLargestFontSize;
  font.setPointSizeF(std::clamp(wanted, 1.0, kLargestFontSize));
  font.setWeight(QFont::Medium);
  return font;
}

void FlashFrameView::layOut() {
  // Comes first, since width() is used below.
  if (window_) setGeometry(window_->rect());
  band_ = {};
  shownText_.clear();
  // One line: the band must not grow over what the window shows.
  const QString line = text_.simplified();
  if (!line.isEmpty()) {
    const QFontMetrics metrics(bandFont());
    // Keeps two frame widths free on each side. With width 400, frame 4 and padding 6 the text
    // gets 372, so the band is at most 384.
    const int room = std::max(0, width() - 4 * kFrameWidth - 2 * kBandPadding);
    shownText_ = metrics.elidedText(line, Qt::ElideRight, room);
    const QSize size(metrics.horizontalAdvance(shownText_) + 2 * kBandPadding, metrics.height() + 2 * kBandPadding);
    band_ = QRect(QPoint((width() - size.width()) / 2, kFrameWidth), size);
  }
  // Outside the mask the window stays visible and receives its own clicks.
  setMask(drawnRegion());
}

bool FlashFrameView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::Resize) layOut();
    // Widgets added to the window later must not cover the frame.
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
  }
  // The events are only observed; the window still handles them.
  return QWidget::eventFilter(watched, event);
}

void FlashFrameView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.fillRect(rect(), colour_);
  if (shownText_.isEmpty()) return;
  painter.setFont(bandFont());
  // Dark text on a light colour, light text on a dark one.
  painter.setPen(colour_.lightnessF() > 0.55f ? Qt::black : Qt::white);
  painter.drawText(band_, Qt::AlignCenter | Qt::TextSingleLine, shownText_);
}

void FlashFrameView::mousePressEvent(QMouseEvent* event) {
  // Accepted so that the press does not pass on to the window.
  event->accept();
  emit clicked();
}

}  // namespace quorvel

#include "moc_FlashFrameView.cpp"
