#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace quorvel {

// A speech locale as stored: the identifier text exactly as given ("en_US", "de", "xx_YY").
// QLocale turns identifiers it does not know into "C", so it is only for display.
struct LocaleIdentifier {
  QString identifier;

  bool operator==(const LocaleIdentifier&) const = default;

  QLocale toQLocale() const { return QLocale(identifier); }

  // The identifier when `text` has the shape of one (a language of 2 or 3 letters, then
  // optionally a script, a region and variants, joined by "_" or "-"); none otherwise. For
  // text from outside, such as another machine's channel language.
  static std::optional<LocaleIdentifier> wellFormed(const QString& text);
};

}  // namespace quorvel
