#pragma once

#include "DocumentSchema/LanguageIdentifier.h"
#include "DocumentSchema/LocaleIdentifier.h"

#include <QList>
#include <QString>

#include <set>

namespace quorvel {

// Pick lists in the order a reader expects: by display name in the display locale
// (an ICU locale name such as "de_DE"), compared with the locale's collation.
QList<LocaleIdentifier> sortedByDisplayName(const std::set<QString>& localeIdentifiers,
                                            const QString& displayLocale);
// True when a's display name sorts before b's; equal names give false.
bool languageSortsBefore(const LanguageIdentifier& a, const LanguageIdentifier& b, const QString& displayLocale);

// "de", "de-DE", "zh-Hant-TW"; empty when no part is set.
QString languageTag(const LanguageIdentifier& language);
// A language from a tag ("de-Latn-DE"); parts the tag lacks stay absent.
LanguageIdentifier languageIdentifier(const QString& tag);
// The language with its likely script and region added ("de" -> "de-Latn-DE").
QString maximalLanguageTag(const LanguageIdentifier& language);
// The language of a locale identifier ("de_DE" -> de, DE).
LanguageIdentifier languageOfLocale(const QString& localeIdentifier);

}  // namespace quorvel
