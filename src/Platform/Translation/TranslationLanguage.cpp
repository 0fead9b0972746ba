/*
 * Parses language identifiers into normalised parts and turns them back into text, three-letter
 * codes and display names. Parsing shortens a three-letter code through a table built from ICU's
 * language list, so "eng" and "en" compare equal afterwards; threeLetterCode goes the other way by
 * asking ICU directly.
 */
#include "Platform/Translation/TranslationLanguage.h"

#include "CommonHelpers/LocaleDisplayName.h"

#include <unicode/uloc.h>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace quorvel {

namespace {

// ISO 639-3 -> the two-letter code, for every language ICU has a two-letter code for.
const QHash<QString, QString>& twoLetterCodes() {
  // Built once, on first use; C++ makes that initialisation thread-safe, so translation workers
  // may parse concurrently.
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> map;
    for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
      const QString twoLetter = QString::fromLatin1(*code);
      if (twoLetter.size() != 2) continue;
      const QString threeLetter = QString::fromLatin1(uloc_getISO3Language(*code));
      if (!threeLetter.isEmpty()) map.insert(threeLetter, twoLetter);
    }
    return map;
  }();
  return table;
}

}  // namespace

std::optional<TranslationLanguage> TranslationLanguage::fromIdentifier(const QString& identifier) {
  static const QRegularExpression languagePattern(QStringLiteral("^[A-Za-z]{2,3}$"));
  static const QRegularExpression scriptPattern(QStringLiteral("^[A-Za-z]{4}$"));
  static const QRegularExpression regionPattern(QStringLiteral("^([A-Za-z]{2}|[0-9]{3})$"));

  QString text = identifier.trimmed();
  text.replace(QLatin1Char('_'), QLatin1Char('-'));
  // Drop POSIX suffixes such as ".UTF-8" or "@euro" of system locale names.
  text = text.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  const QStringList parts = text.split(QLatin1Char('-'));
  // Splitting empty text still gives one empty part, which the pattern rejects.
  if (parts.isEmpty() || !languagePattern.match(parts.front()).hasMatch()) return std::nullopt;

  TranslationLanguage language;
  language.languageCode = parts.front().toLower();
  if (language.languageCode.size() == 3) {
    // A code missing from the table is kept with its three letters.
    language.languageCode = twoLetterCodes().value(language.languageCode, language.languageCode);
  }
  int index = 1;
  // index moves on only when a part matches: in "en-US", "US" is no script, so the same part is
  // then tried as the region.
  if (index < parts.size() && scriptPattern.match(parts[index]).hasMatch()) {
    language.script = parts[index].left(1).toUpper() + parts[index].mid(1).toLower();
    ++index;
  }
  if (index < parts.size() && regionPattern.match(parts[index]).hasMatch()) {
    language.region = parts[index].toUpper();
    ++index;
  }
  // Variants and extensions ("-valencia", "-u-ca-...") do not choose a translation.
  return language;
}

QString TranslationLanguage::identifier() const {
  QString text = languageCode;
  if (script) text += QLatin1Char('-') + *script;
  if (region) text += QLatin1Char('-') + *region;
  return text;
}

QString TranslationLanguage::threeLetterCode() const {
  if (languageCode.size() == 3) return languageCode;
  // The byte array needs a name because ICU reads through its pointer.
  const QByteArray code = languageCode.toLatin1();
  const QString threeLetter = QString::fromLatin1(uloc_getISO3Language(code.constData()));
  return threeLetter.isEmpty() ? languageCode : threeLetter;
}

QString TranslationLanguage::displayName() const { return LocaleDisplayName::ofLanguage(identifier()); }

// An absent script matches only another absent one: "en-US" and "en-GB" are the same language
// here, "zh" and "zh-Hant" are not.
bool TranslationLanguage::isSameLanguageAs(const TranslationLanguage& other) const {
  return languageCode == other.languageCode && script == other.script;
}

}  // namespace quorvel
