/*
 * Paints a transcript list's jump button by hand: pressed shade, rounded square, then the symbol
 * on top.
 */
#include "UI/Transcript/JumpButton.h"

#include "UI/Icons/AppColors.h"
#include "UI/Icons/SymbolSet.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

JumpButton::JumpButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setToolTip(help);
  setAccessibleName(help);
  setFixedSize(32, 32);
  setCursor(Qt::PointingHandCursor);
}

void JumpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred in the widget: at a width of 32 the square runs from 4 to 28.
  const QRectF square(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
  QPainterPath shape;
  shape.addRoundedRect(square, 8, 8);
  if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, static_cast<int>(0.1 * 255)));
  painter.fillPath(shape, AppColors::jumpScrollBackground());
  const qreal dpr = devicePixelRatioF();
  // The symbol is rendered in device pixels, 28 a side at ratio 2, and drawn into 14 logical units
  // so it stays sharp.
  const int side = static_cast<int>(14 * dpr);
  painter.drawImage(QRectF(square.center().x() - 7, square.center().y() - 7, 14, 14),
                    SymbolSet::image(symbol_, AppColors::jumpScrollForeground(), QSize(side, side)));
}

}  // namespace quorvel

#include "moc_JumpButton.cpp"
