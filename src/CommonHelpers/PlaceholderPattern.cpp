/*
 * Finds and replaces brace placeholders in template text with one shared expression, and cuts an
 * address down to its head.
 */
#include "CommonHelpers/PlaceholderPattern.h"

namespace quorvel {

const QRegularExpression& PlaceholderPattern::expression() {
  static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
  return placeholder;
}

QString PlaceholderPattern::urlHead(const QString& url) {
  const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
  if (schemeEnd < 0) return {};
  for (qsizetype i = schemeEnd + 3; i < url.size(); ++i) {
    const QChar c = url[i];
    if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) return url.left(i);
  }
  return url;
}

QString PlaceholderPattern::replacedBy(const QString& text, const QString& value) {
  QString result = text;
  return result.replace(expression(), value);
}

}  // namespace quorvel
