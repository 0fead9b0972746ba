/*
 * Replaces characters one for one, so the length stays the same: "a/b" becomes "a-b", and an empty
 * name stays empty.
 */
#include "Data/SafeName.h"

namespace quorvel {

QString safeName(const QString& name) {
  QString result;
  result.reserve(name.size());
  for (const QChar c : name) {
    const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
    // The Unicode line and paragraph separators are not in the control category, so they are
    // tested by themselves.
    const bool control = c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                         c == QChar::ParagraphSeparator;
    result.append(separator || control ? QLatin1Char('-') : c);
  }
  return result;
}

}  // namespace quorvel
