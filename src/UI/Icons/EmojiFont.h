#pragma once

#include <QFont>
#include <QString>

namespace quorvel {

// The font an emoji picture is drawn in: the colour emoji font first, so every emoji looks
// alike instead of some taking the outline glyph a text font happens to have. Only for texts
// that are emoji alone (the colour font also has digits and '#', which text must not take).
class EmojiFont {
 public:
  static inline const QString kFamily = QStringLiteral("Noto Color Emoji");

  // `base` with the colour emoji font before its own families, at `pixelSize`.
  static QFont font(const QFont& base, int pixelSize);
};

}  // namespace quorvel
