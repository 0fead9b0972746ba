#pragma once

#include <QRegularExpression>
#include <QString>

namespace quorvel {

// The form of a placeholder in automation templates: "{name}", the name being one or more
// characters other than "}". Captured group 1 is the name.
struct PlaceholderPattern {
  static const QRegularExpression& expression();
  // The text with every placeholder replaced by `value` (to check a template as the text it
  // will become).
  static QString replacedBy(const QString& text, const QString& value);
};

}  // namespace quorvel
