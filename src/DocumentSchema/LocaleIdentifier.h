#pragma once

#include <QLocale>
#include <QString>

namespace quorvel {

// A speech locale as stored: the identifier text exactly as given ("en_US", "de", "xx_YY").
// QLocale turns identifiers it does not know into "C", so it is only for display.
struct LocaleIdentifier {
  QString identifier;

  bool operator==(const LocaleIdentifier&) const = default;

  QLocale toQLocale() const { return QLocale(identifier); }
};

}  // namespace quorvel
