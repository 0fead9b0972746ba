#include "UI/Helpers/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quorvel {

QIcon symbolIcon(Symbol symbol, const QColor& color, int size) {
  QIcon icon;
  for (const qreal scale : {1.0, 2.0}) {
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    QPainterPath eye;
    eye.moveTo(s * 0.08, s * 0.5);
    eye.quadTo(s * 0.5, s * 0.05, s * 0.92, s * 0.5);
    eye.quadTo(s * 0.5, s * 0.95, s * 0.08, s * 0.5);
    painter.drawPath(eye);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
    if (symbol == Symbol::eyeSlash) painter.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.15));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace quorvel
