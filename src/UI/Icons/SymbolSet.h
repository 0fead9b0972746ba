#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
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
  // An icon drawn in the application palette's colour for `role` at the moment it is drawn
  // (its disabled colour when disabled), so it follows light and dark appearance.
  static QIcon paletteIcon(const QString& name, QPalette::ColorRole role = QPalette::ButtonText);
};

}  // namespace quorvel
