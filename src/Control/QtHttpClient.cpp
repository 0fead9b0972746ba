/*
 * Sends requests through one network access manager and answers each through its completion from a
 * single finished handler. A reply stopped for its size, a transport failure and an HTTP answer
 * all end there and are told apart in that order.
 */
#include "Control/QtHttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace quorvel {

QtHttpClient::QtHttpClient(QObject* parent) : QObject(parent) {}

void QtHttpClient::send(const HttpRequest& request, Completion done) {
  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  networkRequest.setTransferTimeout(int(request.timeout.count()));
  for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
  QNetworkReply* reply = manager_.sendCustomRequest(networkRequest, request.method, request.body);
  const qint64 limit = request.maxResponseSize;
  // Shared by both handlers: the abort below reaches the finished handler as an ordinary
  // cancellation, which without this flag would be reported as a timeout. It is set before
  // abort(), which can emit finished at once.
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, tooLarge](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, so the received count has to be checked too; a
    // body of exactly the limit passes.
    if (received > limit || total > limit) {
      *tooLarge = true;
      reply->abort();
    }
  });
  const auto timeout = request.timeout;
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done), tooLarge, timeout] {
    reply->deleteLater();
    if (*tooLarge) {
      done(tl::unexpected(HttpError{QStringLiteral("The answer is too large")}));
      return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      // The transfer timeout ends a request as a cancellation; say what happened instead.
      if (reply->error() == QNetworkReply::OperationCanceledError) {
        // A timeout of 2500 reads as "timed out after 2.5 s".
        done(tl::unexpected(HttpError{
            QStringLiteral("timed out after %1 s").arg(QString::number(double(timeout.count()) / 1000.0))}));
        return;
      }
      done(tl::unexpected(HttpError{reply->errorString()}));
      return;
    }
    // HTTP error statuses are answers, not transport failures.
    HttpResponse response;
    response.status = status.toInt();
    // Lower-cased so a lookup does not depend on the server's spelling: "ETag" is stored as
    // "etag".
    for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.insert(name.toLower(), value);
    response.body = reply->readAll();
    done(std::move(response));
  });
}

}  // namespace quorvel

#include "moc_QtHttpClient.cpp"
