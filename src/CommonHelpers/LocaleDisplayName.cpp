/*
 * Turns locale and language identifiers into names through ICU, falling back step by step to an
 * identifier instead of failing. Both separator styles are first parsed into an icu::Locale; then
 * a names object for the display locale, or for ICU's default when that is empty, is asked for a
 * name. Locale lookups retry with the bare language code, while language lookups first shrink the
 * identifier to its minimal form. No state is kept between calls.
 */
#include "CommonHelpers/LocaleDisplayName.h"

#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/udisplaycontext.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <string>

namespace quorvel {
namespace {

icu::Locale toIcuLocale(const QString& identifier) {
  const std::string text = identifier.trimmed().toStdString();
  // BCP 47 tags ("zh-Hans-CN") and ICU/POSIX names ("zh_Hans_CN") both occur.
  if (text.find('-') != std::string::npos && text.find('_') == std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale tagged = icu::Locale::forLanguageTag(text, status);
    // A tag that ICU rejects falls through to createFromName, so the caller still gets a locale.
    if (U_SUCCESS(status) && !tagged.isBogus()) return tagged;
  }
  return icu::Locale::createFromName(text.c_str());
}

QString toQString(const icu::UnicodeString& text) {
  // getBuffer() need not be null-terminated, so the length goes along; QString copies the
  // characters.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU normally invents a name from the raw codes ("xx (YY)"); without
// substitution it reports "no name", which is what the fallbacks need.
std::unique_ptr<icu::LocaleDisplayNames> namesIn(const QString& displayLocale) {
  UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
  const icu::Locale display =
      displayLocale.isEmpty() ? icu::Locale::getDefault() : toIcuLocale(displayLocale);
  return std::unique_ptr<icu::LocaleDisplayNames>(
      icu::LocaleDisplayNames::createInstance(display, contexts, 1));
}

std::optional<QString> nameOf(const icu::LocaleDisplayNames& names, const icu::Locale& locale) {
  // An empty name is ICU's root locale, which holds no language to name.
  if (locale.isBogus() || locale.getName()[0] == '\0') return std::nullopt;
  icu::UnicodeString result;
  names.localeDisplayName(locale, result);
  if (result.isBogus() || result.isEmpty()) return std::nullopt;
  return toQString(result);
}

}  // namespace

QString LocaleDisplayName::currentDisplayLocale() {
  return QString::fromLatin1(icu::Locale::getDefault().getName());
}

QString LocaleDisplayName::ofLocale(const QString& localeIdentifier) {
  return ofLocale(localeIdentifier, QString());
}

QString LocaleDisplayName::ofLocale(const QString& localeIdentifier, const QString& displayLocale) {
  auto names = namesIn(displayLocale);
  if (!names) return localeIdentifier;
  const icu::Locale locale = toIcuLocale(localeIdentifier);
  if (auto name = nameOf(*names, locale)) return *name;
  const char* language = locale.getLanguage();
  // A locale whose region has no name can still be shown by its language alone.
  if (language && language[0] != '\0') {
    if (auto name = nameOf(*names, icu::Locale(language))) return *name;
  }
  return localeIdentifier;
}

QString LocaleDisplayName::dialectIdentifier(const QString& localeIdentifier) {
  const icu::Locale locale = toIcuLocale(localeIdentifier);
  if (locale.isBogus() || locale.getLanguage()[0] == '\0') return localeIdentifier;
  std::string name = locale.getLanguage();
  // Absent parts add no separator: without a script, "en" and "GB" join directly as "en_GB".
  if (locale.getScript()[0] != '\0') name += std::string("_") + locale.getScript();
  if (locale.getCountry()[0] != '\0') name += std::string("_") + locale.getCountry();
  return QString::fromStdString(name);
}

QString LocaleDisplayName::minimalLanguageIdentifier(const QString& languageIdentifier) {
  icu::Locale locale = toIcuLocale(languageIdentifier);
  UErrorCode status = U_ZERO_ERROR;
  // minimizeSubtags changes its object in place, so the parsed locale is kept apart for the
  // failure path.
  icu::Locale minimal = locale;
  minimal.minimizeSubtags(status);
  if (U_FAILURE(status) || minimal.isBogus()) minimal = locale;
  // ICU calls do nothing when handed a failed status, so it is cleared before the next one.
  status = U_ZERO_ERROR;
  const std::string tag = minimal.toLanguageTag<std::string>(status);
  // ICU writes "und" for an undetermined language; the caller's own text says more than that.
  if (U_FAILURE(status) || tag.empty() || tag == "und") return languageIdentifier;
  return QString::fromStdString(tag);
}

QString LocaleDisplayName::ofLanguage(const QString& languageIdentifier) {
  return ofLanguage(languageIdentifier, QString());
}

QString LocaleDisplayName::ofLanguage(const QString& languageIdentifier, const QString& displayLocale) {
  const QString minimal = minimalLanguageIdentifier(languageIdentifier);
  auto names = namesIn(displayLocale);
  if (!names) return minimal;
  if (auto name = nameOf(*names, toIcuLocale(minimal))) return *name;
  return minimal;
}

}  // namespace quorvel
