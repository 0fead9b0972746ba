#pragma once

#include <QString>

namespace quorvel {

// Names and words that people type or peers send compare in Unicode NFC, so that a precomposed
// and a decomposed spelling ("é" and "e" + U+0301) are the same text.
QString canonicalText(const QString& text);
bool sameCanonicalText(const QString& a, const QString& b);

}  // namespace quorvel
