/*
 * Orders locales and languages by their display names and converts between language tags and their
 * parts. Sorting looks up names in the display locale and compares them with that locale's
 * collator. The tag functions go through ICU: a tag is parsed into a locale, and the parts or a
 * fuller tag are read back from it.
 */
#include "Data/LocaleOrdering.h"

#include "CommonHelpers/LocaleDisplayName.h"

#include <QCollator>
#include <QLocale>

#include <unicode/locid.h>

#include <algorithm>

namespace quorvel {
namespace {

QCollator collatorFor(const QString& displayLocale) {
  QCollator collator{QLocale(displayLocale)};
  // Names that differ only in case compare as equal, so neither sorts before the other.
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// A tag ICU rejects becomes the root locale, whose language, script and region are empty;
// languageIdentifier() then returns a value with no parts set.
icu::Locale icuLocale(const QString& tag) {
  UErrorCode status = U_ZERO_ERROR;
  auto locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
  if (U_FAILURE(status)) return icu::Locale::getRoot();
  return locale;
}

}  // namespace

QList<LocaleIdentifier> sortedByDisplayName(const std::set<QString>& localeIdentifiers,
                                            const QString& displayLocale) {
  struct Named {
    LocaleIdentifier locale;
    QString name;
  };
  // Names are looked up once per locale here, not again in every comparison of the sort.
  QList<Named> named;
  for (const auto& identifier : localeIdentifiers) {
    named.append({LocaleIdentifier{identifier}, LocaleDisplayName::ofLocale(identifier, displayLocale)});
  }
  const auto collator = collatorFor(displayLocale);
  // Stable, so locales whose names compare equal keep the set's order, which is by identifier.
  std::stable_sort(named.begin(), named.end(),
                   [&](const Named& a, const Named& b) { return collator.compare(a.name, b.name) < 0; });
  QList<LocaleIdentifier> result;
  for (auto& entry : named) result.append(std::move(entry.locale));
  return result;
}

bool languageSortsBefore(const LanguageIdentifier& a, const LanguageIdentifier& b, const QString& displayLocale) {
  const auto collator = collatorFor(displayLocale);
  return collator.compare(LocaleDisplayName::ofLanguage(languageTag(a), displayLocale),
                          LocaleDisplayName::ofLanguage(languageTag(b), displayLocale)) < 0;
}

QString languageTag(const LanguageIdentifier& language) {
  QStringList parts;
  // Absent parts leave no gap: "de", no script and "DE" give "de-DE".
  for (const auto& part : {language.languageCode, language.script, language.region}) {
    if (part && !part->isEmpty()) parts.append(*part);
  }
  return parts.join(QLatin1Char('-'));
}

LanguageIdentifier languageIdentifier(const QString& tag) {
  // ICU parses hyphenated tags, so "de_DE" is first turned into "de-DE"; the replacement works on
  // a copy because it edits in place.
  const auto locale = icuLocale(QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')));
  LanguageIdentifier language;
  const auto part = [](const char* text) -> std::optional<QString> {
    if (!text || !*text) return std::nullopt;
    return QString::fromUtf8(text);
  };
  language.languageCode = part(locale.getLanguage());
  language.script = part(locale.getScript());
  language.region = part(locale.getCountry());
  return language;
}

QString maximalLanguageTag(const LanguageIdentifier& language) {
  auto locale = icuLocale(languageTag(language));
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  // Either ICU step failing falls back to the tag without the likely parts.
  if (U_FAILURE(status)) return languageTag(language);
  status = U_ZERO_ERROR;
  const auto tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status)) return languageTag(language);
  return QString::fromStdString(tag);
}

LanguageIdentifier languageOfLocale(const QString& localeIdentifier) {
  return languageIdentifier(localeIdentifier);
}

}  // namespace quorvel
