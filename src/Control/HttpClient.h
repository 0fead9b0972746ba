#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <tl/expected.hpp>
#include <utility>

namespace quorvel {

struct HttpRequest {
  QUrl url;
  QByteArray method = "GET";
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  std::chrono::milliseconds timeout{60000};
  qint64 maxResponseSize = 4 * 1024 * 1024;  // a larger answer fails
};

struct HttpResponse {
  int status = 0;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  std::optional<QByteArray> header(const QByteArray& name) const {
    auto it = headers.find(name.toLower());
    if (it == headers.end()) return std::nullopt;
    return *it;
  }
};

struct HttpError {
  QString message;
  QString description() const { return message; }
};

// Outgoing HTTP. Completions run on the thread that made the request (the main thread).
class HttpClient {
 public:
  using Completion = std::function<void(tl::expected<HttpResponse, HttpError>)>;
  virtual ~HttpClient() = default;
  virtual void send(const HttpRequest& request, Completion done) = 0;
};

}  // namespace quorvel
