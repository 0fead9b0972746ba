#pragma once

#include <QStringList>

namespace quorvel {

struct FontHelper {
  // The installed font families in the font database's order. Empty when no
  // QGuiApplication exists (the font database needs one; the helper program has none).
  static QStringList availableFontFamilies();
};

}  // namespace quorvel
