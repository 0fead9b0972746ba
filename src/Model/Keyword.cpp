#include "Model/Keyword.h"

#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/MessageEquality.h"

namespace quorvel {

QVColor Keyword::defaultHighlightColor() {
  // One default for the stored document and the model.
  return defaultKeywordHighlightColor();
}

bool operator==(const Keyword& a, const Keyword& b) {
  return a.id == b.id && a.text == b.text && a.shouldHighlight == b.shouldHighlight &&
         messagesEqual(a.highlightColor, b.highlightColor) && a.replacementText == b.replacementText &&
         a.isSensitive == b.isSensitive;
}

}  // namespace quorvel
