/*
 * Paints a symbol in a fixed square, in the tone's colour looked up from the widget's palette at
 * each paint.
 */
#include "UI/Icons/StatusSymbol.h"

#include "UI/Icons/SymbolSet.h"

#include <QPainter>

#include <cmath>

namespace quorvel {

StatusSymbol::StatusSymbol(const QString& symbol, Tone tone, int side, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tone_(tone), side_(side) {
  setFixedSize(side_, side_);
}

QColor StatusSymbol::color() const { return StatusColors::color(tone_, palette()); }

void StatusSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal dpr = devicePixelRatioF();
  // Rendered in device pixels to stay sharp: side 15 at ratio 1.25 is 18.75, rounded up to 19.
  const int pixels = static_cast<int>(std::ceil(side_ * dpr));
  painter.drawImage(QRectF(rect()), SymbolSet::image(symbol_, color(), QSize(pixels, pixels)));
}

}  // namespace quorvel

#include "moc_StatusSymbol.cpp"
