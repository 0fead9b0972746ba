#pragma once

#include <QMultiHash>
#include <QString>
#include <QUrl>

namespace quorvel {

// The webhook requests this program's HTTP actions are waiting on. A webhook request that
// arrives while an action calls that path was, as far as anyone can tell, made by an
// automation: it may be part of a loop through the program's own webhooks. Main thread only.
class OwnWebhookRequests {
 public:
  // Registers a request to `url` when its path names a webhook; returns the token for
  // finished() (0 when nothing was registered).
  quint64 started(const QUrl& url);
  void finished(quint64 token);
  // Whether a request of ours to that webhook path is waiting for its answer.
  bool isWaitingOn(const QString& webhookPath) const;

  // The webhook path of a URL path below "/api/v1/webhooks/", or an empty text.
  static QString webhookPathOf(const QUrl& url);

 private:
  QHash<quint64, QString> waiting_;
  quint64 next_ = 0;
};

}  // namespace quorvel
