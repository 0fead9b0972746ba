/*
 * Builds icons whose engine keeps only a symbol, a palette role and a size, and draws the strokes
 * anew at each paint. The colour is looked up during painting, not when the icon is made.
 */
#include "UI/Helpers/SymbolIcons.h"

#include "UI/Helpers/PaintedIconEngine.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvel {
namespace {

// Coordinates are fractions of the side `s`, so line and shape scale together: at 24 the pen is 2
// wide. The lids' control points lie at 0.05 and 0.95, but a quadratic curve goes only halfway to
// them, so the eye spans 0.275 to 0.725 in height.
void drawSymbol(QPainter& painter, Symbol symbol, const QColor& color, qreal s) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath eye;
  eye.moveTo(s * 0.08, s * 0.5);
  eye.quadTo(s * 0.5, s * 0.05, s * 0.92, s * 0.5);
  eye.quadTo(s * 0.5, s * 0.95, s * 0.08, s * 0.5);
  painter.drawPath(eye);
  painter.setBrush(color);
  painter.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
  if (symbol == Symbol::eyeSlash) painter.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.15));
}

class PaletteSymbolIconEngine : public PaintedIconEngine {
 public:
  PaletteSymbolIconEngine(Symbol symbol, QPalette::ColorRole role, int size) : symbol_(symbol), role_(role), size_(size) {}

  QIconEngine* clone() const override { return new PaletteSymbolIconEngine(symbol_, role_, size_); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const int side = std::min(rect.width(), rect.height());
    painter->save();
    // Centres the square: a 20 by 16 rectangle gives side 16, moved 2 to the right.
    painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
    drawSymbol(*painter, symbol_, paletteSymbolColor(role_, mode), side);
    painter->restore();
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min({size.width(), size.height(), size_});
    return {side, side};
  }

 private:
  Symbol symbol_;
  QPalette::ColorRole role_;
  int size_;
};

}  // namespace

QIcon symbolIcon(Symbol symbol, QPalette::ColorRole role, int size) {
  return QIcon(new PaletteSymbolIconEngine(symbol, role, size));
}

}  // namespace quorvel
