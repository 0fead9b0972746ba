// The built application posting what a webhook brought on to a chat-like server: an HTTP
// automation made through the local API sends its body as written, the value fitted in.

#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// One request as HttpReceiver::read takes it apart. The target is kept exactly as it stood in the
// request line, so a query string would stay part of it.
struct ReceivedHttpRequest {
  QByteArray method;
  QByteArray target;
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// A loopback HTTP server that keeps what it was sent and answers 200.
class HttpReceiver {
 public:
  HttpReceiver() {
    // Port 0 lets the system pick a free port; url() reads it back, so listening has to come
    // before the first url() call.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting connections, so the queue is
      // emptied each time.
      while (QTcpSocket* socket = server_.nextPendingConnection())
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
  }
  std::vector<ReceivedHttpRequest> requests;

 private:
  // Runs whenever bytes arrive, which may be any piece of a request. It parses the collected bytes
  // from the start each time and returns early until head and body are both complete, so a request
  // is recorded only once it is whole.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    ReceivedHttpRequest request;
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off
    // below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon >= 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // A missing header reads as an empty value and so as length 0: the request then counts as
    // complete at the end of its head.
    const qsizetype length = request.headers["content-length"].toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and a length of 20, the body is
    // complete at 124 bytes.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    // The reference `buffer` dies with this entry, so the body has to be copied out before.
    buffers_.erase(socket);
    requests.push_back(request);
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // Qt sends what is still waiting to be written before it closes the socket.
    socket->disconnectFromHost();
  }

  std::map<QTcpSocket*, QByteArray> buffers_;
  QTcpServer server_;
};

// Finds the first request with exactly this target, or null. The pointer leads into
// receiver.requests and holds only until another request is added.
const ReceivedHttpRequest* requestSentTo(const HttpReceiver& receiver, const char* target) {
  for (const auto& request : receiver.requests)
    if (request.target == target) return &request;
  return nullptr;
}

// Parses without exceptions: a response with no end of head gives a null value, a body that is not
// JSON a discarded one.
nlohmann::json jsonBodyOf(const QByteArray& response) {
  const qsizetype start = response.indexOf("\r\n\r\n");
  if (start < 0) return {};
  return nlohmann::json::parse(response.mid(start + 4).toStdString(), nullptr, false);
}

}  // namespace

// A transcript line with quotes, a line break and braces, posted by webhook, reaches a JSON
// endpoint as valid JSON with the body's own braces and array intact; the same value goes into
// a plain-text body as it is, and into a header without its line break.
TEST(HttpActionBody, AWebhookValueReachesAJsonEndpointInsideTheBodyAsWritten) {
  // The receiver must be listening before the automation is built, because its port goes into the
  // action URLs.
  HttpReceiver receiver;
  TemporaryHome home;
  const auto apiPort = storeApiSettings(home);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(apiPort)) << app.output();

  // The first body has braces that are no placeholder, which must survive. The second only begins
  // like JSON and is sent as text/plain, so the value must go in there without escaping.
  const nlohmann::json automation = {
      {"name", "Chat"},
      {"trigger", {{"type", "httpWebhook"}, {"path", "say"}}},
      {"actions",
       {{{"type", "httpRequest"},
         {"method", "POST"},
         {"url", receiver.url("/chat").toStdString()},
         {"headers", {{"Content-Type", "application/json"}, {"X-Said", "{value}"}}},
         {"body", R"({"text":"said: {value}","who":"{query.who}","cards":[{"x":1}]})"},
         {"timeout", 30}},
        {{"type", "httpRequest"},
         {"method", "PUT"},
         {"url", receiver.url("/plain").toStdString()},
         {"headers", {{"Content-Type", "text/plain"}}},
         {"body", R"({"text":"hello"} {value})"},
         {"timeout", 30}}}}};
  const QByteArray created =
      apiRequest(apiPort, "POST", "/api/v1/automations", QByteArray::fromStdString(automation.dump()));
  ASSERT_TRUE(created.startsWith("HTTP/1.1 201")) << created.toStdString();

  // Quotes, line break and backslash all need escaping inside a JSON string. "{cue}" looks like a
  // placeholder but came with the value, so it must not be expanded.
  const QByteArray line = "He said \"stop the {cue}\"\nnow \\ ok";
  const QByteArray fired = apiRequest(apiPort, "POST", "/api/v1/webhooks/say?who=Ann%20B", line);
  ASSERT_TRUE(fired.startsWith("HTTP/1.1 200")) << fired.toStdString();
  // The receiver has no thread of its own: its slots run, and this condition can come true, only
  // while this thread handles events.
  ASSERT_TRUE(waitUntil([&] { return receiver.requests.size() >= 2; }, 60s)) << app.output();

  // Looked up by target, so the test does not depend on which action's request came first.
  const ReceivedHttpRequest* chat = requestSentTo(receiver, "/chat");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->method, "POST");
  const auto json = nlohmann::json::parse(chat->body.toStdString(), nullptr, false);
  ASSERT_TRUE(json.is_object()) << chat->body.toStdString();
  // Parsing undoes the escaping, so equality with the original line shows that nothing was lost or
  // escaped twice.
  EXPECT_EQ(json.value("text", ""), "said: " + line.toStdString()) << chat->body.toStdString();
  EXPECT_EQ(json.value("who", ""), "Ann B");
  EXPECT_EQ(json["cards"], nlohmann::json::parse(R"([{"x":1}])")) << chat->body.toStdString();
  EXPECT_EQ(chat->headers.at("x-said"), "He said \"stop the {cue}\"now \\ ok");

  const ReceivedHttpRequest* plain = requestSentTo(receiver, "/plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->method, "PUT");
  EXPECT_EQ(plain->body, "{\"text\":\"hello\"} " + line);

  // The activity list reports what the server answered.
  std::vector<std::string> summaries;
  // The list is fetched afresh on each try, so the summaries are cleared first. Exactly one
  // matching entry is wanted; two would fail as none does.
  EXPECT_TRUE(waitUntil([&] {
    summaries.clear();
    for (const auto& entry : jsonBodyOf(apiRequest(apiPort, "GET", "/api/v1/activity?limit=50")).value("data", nlohmann::json::array()))
      summaries.push_back(entry.value("summary", ""));
    return std::count(summaries.begin(), summaries.end(),
                      "HTTP POST " + receiver.url("/chat").toStdString() + " \u2192 200") == 1;
  }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}
