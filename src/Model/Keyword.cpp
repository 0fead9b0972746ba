#include "Model/Keyword.h"

#include "DocumentSchema/MessageEquality.h"

namespace quorvel {

QVColor Keyword::defaultHighlightColor() {
  QVColor color;
  color.set_red(0.341);
  color.set_green(0.725);
  color.set_blue(0.957);
  color.set_alpha(1.0);
  return color;
}

bool operator==(const Keyword& a, const Keyword& b) {
  return a.id == b.id && a.text == b.text && a.shouldHighlight == b.shouldHighlight &&
         messagesEqual(a.highlightColor, b.highlightColor) && a.replacementText == b.replacementText &&
         a.isSensitive == b.isSensitive;
}

}  // namespace quorvel
