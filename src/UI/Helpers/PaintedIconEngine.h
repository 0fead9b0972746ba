#pragma once

#include <QIconEngine>
#include <QPalette>

namespace quorvel {

// An icon drawn by paint() at whatever size and scale it is asked for: its pixmaps are
// paintings, so it stays sharp at every device pixel ratio and follows the palette.
class PaintedIconEngine : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;

  // The application palette's colour for a symbol drawn in this mode, asked at every
  // drawing so that the symbol follows a change of appearance; disabled symbols fade.
  static QColor paletteSymbolColor(QPalette::ColorRole role, QIcon::Mode mode);
};

}  // namespace quorvel
