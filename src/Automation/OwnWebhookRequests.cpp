/*
 * Tracks outgoing webhook calls by token, so that an arriving request can be compared with the
 * paths still awaiting an answer.
 */
#include "Automation/OwnWebhookRequests.h"

#include "Model/WebhookPath.h"

#include <QStringList>

namespace quorvel {

quint64 OwnWebhookRequests::started(const QUrl& url) {
  const QString path = webhookPathOf(url);
  if (path.isEmpty()) return 0;
  // Counting starts at 1, which keeps 0 free to mean that nothing was registered.
  const quint64 token = ++next_;
  waiting_.insert(token, path);
  return token;
}

void OwnWebhookRequests::finished(quint64 token) { waiting_.remove(token); }

bool OwnWebhookRequests::isWaitingOn(const QString& webhookPath) const {
  for (const auto& path : waiting_)
    if (sameWebhookPath(path, webhookPath)) return true;
  return false;
}

QString OwnWebhookRequests::webhookPathOf(const QUrl& url) {
  const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.size() < 4 || segments[0] != QLatin1String("api") || segments[1] != QLatin1String("v1") ||
      segments[2] != QLatin1String("webhooks"))
    return {};
  // "/api/v1/webhooks/a/b" has five segments, and "a/b" is normalized; "/api/v1/webhooks" has
  // three and ended above.
  return normalizedWebhookPath(segments.mid(3).join(QLatin1Char('/')));
}

}  // namespace quorvel
