#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// A language as translation sees it: an ISO 639 language code (two letters where one
// exists, else three) with an optional script and region. Two languages are equal when all
// three parts are equal.
struct TranslationLanguage {
  QString languageCode;
  std::optional<QString> script;
  std::optional<QString> region;

  // Parses "en", "en-US", "en_US", "zh-Hant-TW", "eng"; codes are normalised ("eng" -> "en",
  // script title case, region upper case). None for an empty or malformed identifier.
  static std::optional<TranslationLanguage> fromIdentifier(const QString& identifier);

  // "en", "en-US", "zh-Hant-TW".
  QString identifier() const;
  // The ISO 639-3 code Apertium names its pairs with ("en" -> "eng"); the code itself when
  // ICU knows none.
  QString threeLetterCode() const;
  // The localised name of the minimal identifier, else that identifier (for logs and pickers).
  QString displayName() const;

  // Same language and script; the region does not change what is to be translated.
  bool isSameLanguageAs(const TranslationLanguage& other) const;

  bool operator==(const TranslationLanguage&) const = default;
};

}  // namespace quorvel
