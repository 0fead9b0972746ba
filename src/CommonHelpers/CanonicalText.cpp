/*
 * Compares texts by their NFC form, normalizing only when the plain comparison finds a difference.
 */
#include "CommonHelpers/CanonicalText.h"

namespace quorvel {

QString canonicalText(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

bool sameCanonicalText(const QString& a, const QString& b) { return a == b || canonicalText(a) == canonicalText(b); }

}  // namespace quorvel
