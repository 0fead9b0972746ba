#include "DocumentSchema/LocaleIdentifier.h"

#include <QRegularExpression>

namespace quorvel {

std::optional<LocaleIdentifier> LocaleIdentifier::wellFormed(const QString& text) {
  static const QRegularExpression shape(QStringLiteral(
      "\\A[A-Za-z]{2,3}(?:[_-][A-Za-z]{4})?(?:[_-](?:[A-Za-z]{2}|[0-9]{3}))?(?:[_-](?:[A-Za-z0-9]{5,8}|[0-9][A-Za-z0-9]{3}))*\\z"));
  // Far longer than any real identifier: not one.
  if (text.size() > 64 || !shape.match(text).hasMatch()) return std::nullopt;
  return LocaleIdentifier{text};
}

}  // namespace quorvel
