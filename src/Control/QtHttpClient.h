#pragma once

#include "Control/HttpClient.h"

#include <QNetworkAccessManager>
#include <QObject>

namespace quorvel {

// HttpClient on QNetworkAccessManager; lives on the main thread. Redirects are followed only
// when they do not leave HTTPS.
class QtHttpClient : public QObject, public HttpClient {
  Q_OBJECT

 public:
  explicit QtHttpClient(QObject* parent = nullptr);
  void send(const HttpRequest& request, Completion done) override;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace quorvel
