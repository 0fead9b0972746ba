#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace quorvel {

// Our own line symbols, keyed by the names the configuration and the views use ("person",
// "network.slash", ...). Drawn from SVG in any colour and size. Main thread only.
class SymbolSet {
 public:
  static bool contains(const QString& name);
  static QStringList names();
  // Transparent image of `size` device pixels; a null image for an unknown name.
  static QImage image(const QString& name, const QColor& color, const QSize& size);
  // An icon with normal and disabled modes; a null icon for an unknown name.
  static QIcon icon(const QString& name, const QColor& color, int size = 16);
};

}  // namespace quorvel
