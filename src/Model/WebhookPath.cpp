/*
 * Reduces webhook paths to one spelling and compares them in it; splitting drops empty segments,
 * so "/" and "" both become empty and match.
 */
#include "Model/WebhookPath.h"

#include "CommonHelpers/CanonicalText.h"

#include <QStringList>

namespace quorvel {

QString normalizedWebhookPath(const QString& path) {
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool sameWebhookPath(const QString& a, const QString& b) {
  return sameCanonicalText(normalizedWebhookPath(a), normalizedWebhookPath(b));
}

}  // namespace quorvel
