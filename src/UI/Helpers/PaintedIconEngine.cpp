/*
 * Draws icons by running paint() on a fresh transparent pixmap; a plain request is a scaled one at
 * ratio 1.
 */
#include "UI/Helpers/PaintedIconEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace quorvel {

QPixmap PaintedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return scaledPixmap(size, mode, state, 1.0);
}

QPixmap PaintedIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
  QPixmap pixmap((QSizeF(size) * scale).toSize());
  // With the ratio set, the painter works in logical units: 16x16 at scale 2 gives 32x32 pixels,
  // still painted as a 16x16 rectangle.
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paint(&painter, QRect(QPoint(), size), mode, state);
  return pixmap;
}

QColor PaintedIconEngine::paletteSymbolColor(QPalette::ColorRole role, QIcon::Mode mode) {
  QColor color = QGuiApplication::palette().color(QPalette::Active, role);
  if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.35);
  return color;
}

}  // namespace quorvel
