/*
 * Puts the colour emoji family ahead of the base font's own families, without listing it twice, at
 * one pixel or more.
 */
#include "UI/Icons/EmojiFont.h"

#include <QStringList>

#include <algorithm>

namespace quorvel {

QFont EmojiFont::font(const QFont& base, int pixelSize) {
  QFont font = base;
  QStringList families = base.families();
  if (families.isEmpty()) families.append(base.family());
  families.removeAll(kFamily);
  families.prepend(kFamily);
  font.setFamilies(families);
  font.setPixelSize(std::max(1, pixelSize));
  return font;
}

}  // namespace quorvel
