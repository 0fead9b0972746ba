#include "Model/WebhookPath.h"

#include <QStringList>

namespace quorvel {

QString normalizedWebhookPath(const QString& path) {
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

}  // namespace quorvel
