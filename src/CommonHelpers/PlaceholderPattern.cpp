#include "CommonHelpers/PlaceholderPattern.h"

namespace quorvel {

const QRegularExpression& PlaceholderPattern::expression() {
  static const QRegularExpression placeholder(QStringLiteral("\\{([^}]+)\\}"));
  return placeholder;
}

QString PlaceholderPattern::replacedBy(const QString& text, const QString& value) {
  QString result = text;
  return result.replace(expression(), value);
}

}  // namespace quorvel
