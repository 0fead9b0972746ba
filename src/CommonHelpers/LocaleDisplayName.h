#pragma once

#include <QString>

namespace quorvel {

// Display names of locales and languages in the user's language, from ICU.
// Identifiers may use "_" or "-" as separator ("en_US", "zh-Hans-CN").
struct LocaleDisplayName {
  // The user's current language as an ICU locale name ("de_DE", "en_US_POSIX").
  static QString currentDisplayLocale();

  // The locale's localised name; else the localised name of its language code;
  // else the identifier itself.
  static QString ofLocale(const QString& localeIdentifier);
  static QString ofLocale(const QString& localeIdentifier, const QString& displayLocale);

  // The localised name of the language's minimal identifier ("en-US" -> "en"),
  // else that minimal identifier.
  static QString ofLanguage(const QString& languageIdentifier);
  static QString ofLanguage(const QString& languageIdentifier, const QString& displayLocale);

  // Only the language, script and region of a locale ("en-GB-x-rp" -> "en_GB"): what a dialect
  // is named by; variants and extensions have no names of their own.
  static QString dialectIdentifier(const QString& localeIdentifier);

  // The language's minimal identifier in BCP 47 form ("zh-Hans-CN" -> "zh", "zh-Hant-TW" -> "zh-TW").
  static QString minimalLanguageIdentifier(const QString& languageIdentifier);
};

}  // namespace quorvel
