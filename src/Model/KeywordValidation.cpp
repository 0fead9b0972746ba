#include "Model/KeywordValidation.h"

#include <QCollator>

namespace quorvel {

KeywordValidation validateKeywordText(const QString& text, const std::optional<QUuid>& editedID,
                                      const QList<Keyword>& keywords, const QLocale& locale) {
  if (text.isEmpty()) return KeywordValidation::empty;
  // A case-insensitive collator also folds character width, so case goes by the locale's own
  // lower-casing and the collator keeps every other difference.
  const QCollator collator(locale);
  const QString candidate = locale.toLower(text);
  for (const auto& keyword : keywords) {
    if (editedID && keyword.id == *editedID) continue;
    if (collator.compare(locale.toLower(keyword.text), candidate) == 0) return KeywordValidation::duplicate;
  }
  return KeywordValidation::valid;
}

}  // namespace quorvel
