#pragma once

#include <QRegularExpression>
#include <QString>

namespace quorvel {

// The form of a placeholder in automation templates: "{name}", the name being one or more
// characters other than braces, so "{"a":"{value}"}" holds the one placeholder "{value}".
// Captured group 1 is the name. Which names are filled is the automation engine's rule.
struct PlaceholderPattern {
  static const QRegularExpression& expression();
  // The text with every placeholder replaced by `value` (to check a template as the text it
  // will become).
  static QString replacedBy(const QString& text, const QString& value);

  // The scheme and host of an address template: up to the first "/", "?" or "#" after "://"
  // (empty without "://"). Placeholders may not stand there, or an event would choose where a
  // request goes.
  static QString urlHead(const QString& url);
  static bool setsSchemeOrHost(const QString& url) { return expression().match(urlHead(url)).hasMatch(); }
  static QString schemeOrHostError() { return QStringLiteral("placeholders cannot set the scheme or host"); }
};

}  // namespace quorvel
