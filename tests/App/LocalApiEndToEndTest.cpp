#include "ApplicationAPI/APIConfiguration.h"
#include "Data/DataController.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

struct Answer {
  int status = 0;
  QByteArray head;
  QByteArray body;
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

Answer parsed(const QByteArray& response) {
  Answer answer;
  const qsizetype end = response.indexOf("\r\n\r\n");
  answer.head = response.left(end);
  answer.body = end < 0 ? QByteArray() : response.mid(end + 4);
  answer.status = response.mid(9, 3).toInt();
  return answer;
}

Answer request(std::uint16_t port, const QByteArray& method, const QByteArray& path, const QByteArray& headers = {},
               const QByteArray& body = {}) {
  QByteArray text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                   "\r\nConnection: close\r\n" + headers;
  if (!body.isEmpty()) text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  return parsed(exchange(port, text + "\r\n" + body));
}


// A socket to the API on loopback from `from` (127.0.0.1, or 127.0.0.2 to stand for another
// client), non-blocking; -1 when it cannot be made.
int connectFrom(const char* from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What came back on one connection until the server closed it, or until the (generous) bound
// ran out or `enough` said so; `closed` tells which.
struct Conversation {
  QByteArray bytes;
  bool closed = false;
};

// Sends `text` from the loopback address `from`. The socket is kept open in `keep` when given.
Conversation converse(const char* from, std::uint16_t port, const QByteArray& text,
                      const std::function<bool(const QByteArray&)>& enough = {}, int* keep = nullptr) {
  Conversation out;
  const int fd = connectFrom(from, port);
  if (fd < 0) return out;
  qsizetype sent = 0;
  const auto bound = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < bound && !(enough && enough(out.bytes))) {
    pollfd p{fd, static_cast<short>(POLLIN | (sent < text.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    if ((p.revents & POLLOUT) && sent < text.size()) {
      const auto n = ::send(fd, text.constData() + sent, static_cast<std::size_t>(text.size() - sent), MSG_NOSIGNAL);
      if (n > 0) sent += n;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const auto n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        out.closed = true;
        break;
      }
      out.bytes.append(buffer, n);
    }
  }
  if (keep && !out.closed) {
    *keep = fd;
  } else {
    ::close(fd);
  }
  return out;
}

// One request from another loopback address; the whole answer, empty when none came within
// the (generous) bound.
QByteArray requestFrom(const char* from, std::uint16_t port, const QByteArray& path) {
  return converse(from, port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").bytes;
}

// The answers in what came back on one connection, in order (bodies are JSON, never "HTTP/1.1 ").
QList<Answer> answersIn(const QByteArray& bytes) {
  QList<Answer> answers;
  for (qsizetype at = bytes.indexOf("HTTP/1.1 "); at >= 0;) {
    const qsizetype next = bytes.indexOf("HTTP/1.1 ", at + 9);
    answers.append(parsed(bytes.mid(at, next < 0 ? -1 : next - at)));
    at = next;
  }
  return answers;
}

// Opens an event stream (or WebSocket) from `from` and leaves it open; the socket and the status
// of its answer's head.
std::pair<int, int> openStream(const char* from, std::uint16_t port, bool webSocket) {
  const QByteArray text =
      webSocket ? QByteArray("GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                : QByteArray("GET /api/v1/transcript/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  int fd = -1;
  const auto answer = converse(from, port, text, [](const QByteArray& b) { return b.contains("\r\n\r\n"); }, &fd);
  return {fd, parsed(answer.bytes).status};
}

// Many connections from 127.0.0.1 that trickle header bytes and never finish a request, a
// closed one opened again at once, as a slowloris attack does; bounded in count and in time.
class Slowloris {
 public:
  Slowloris(std::uint16_t port, int connections) : port_(port), wanted_(connections) {
    thread_ = std::thread([this] { run(); });
  }
  ~Slowloris() {
    stop_ = true;
    thread_.join();
  }
  // Connections the server answered with 503 or closed.
  int refused() const { return refused_; }
  int closedWhileTrickling() const { return closedWhileTrickling_; }

 private:
  struct Held {
    int fd;
    int sent = 0;
  };
  void run() {
    static const QByteArray head = "GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::vector<Held> held;
    const auto bound = std::chrono::steady_clock::now() + 120s;
    while (!stop_ && std::chrono::steady_clock::now() < bound) {
      while (static_cast<int>(held.size()) < wanted_) {
        const int fd = connectFrom("127.0.0.1", port_);
        if (fd < 0) break;
        held.push_back({fd});
      }
      // A byte each, then a look at what the server did.
      for (auto& h : held) {
        const char byte = h.sent < head.size() ? head[h.sent] : (h.sent % 2 ? 'a' : 'X');
        if (::send(h.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++h.sent;
      }
      std::this_thread::sleep_for(200ms);
      std::erase_if(held, [&](Held& h) {
        char buffer[1024];
        const auto n = ::recv(h.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)) return false;
        if (n > 0 && QByteArray(buffer, n).startsWith("HTTP/1.1 503")) {
          ++refused_;
        } else {
          ++closedWhileTrickling_;
        }
        ::close(h.fd);
        return true;
      });
    }
    for (auto& h : held) ::close(h.fd);
  }

  std::uint16_t port_;
  int wanted_;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  std::atomic<int> closedWhileTrickling_{0};
  std::thread thread_;
};

// The application with its local API on (and authentication off, as it starts by default).
class LocalApiApp : public ::testing::Test {
 protected:
  void SetUp() override {
    port = freePort<QTcpServer>();
    writeStoredSettings(home, [&](DataController& writer) {
      writer.setApiPort(port);
      writer.setApiEnabled(true);
    });
    app.emplace(home.environment());
    ASSERT_TRUE(app->launched()) << app->output();
    ASSERT_TRUE(waitUntil([&] { return request(port, "GET", "/api/v1/ping").status == 200; }, 30s)) << app->output();
  }
  void TearDown() override {
    if (app) EXPECT_TRUE(app->terminate()) << app->output();
  }

  TemporaryHome home;
  std::uint16_t port = 0;
  std::optional<RunningApp> app;
};

// The description it serves, checked by a real OpenAPI 3 validator (JSON::Validator) against
// what the running program answers to every documented operation.
TEST_F(LocalApiApp, HoldsToTheAPIDescriptionItServes) {
  QProcess contract;
  contract.setProcessChannelMode(QProcess::MergedChannels);
  contract.start(QStringLiteral("perl"), {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/App/APIContract.pl"),
                                          QStringLiteral("http://127.0.0.1:%1").arg(port)});
  ASSERT_TRUE(contract.waitForFinished(600'000)) << "the contract check did not finish";
  const QByteArray output = contract.readAll();
  EXPECT_EQ(contract.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(contract.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(" passed, 0 failed")) << output.toStdString();
  // A request left unanswered is found in the program's own log and its threads.
  if (contract.exitCode() != 0) {
    ADD_FAILURE() << "where the program is:\n" << app->whereItIs() << "\nthe program's log:\n" << app->output();
  }
}

TEST_F(LocalApiApp, WithoutAKeyOnlyItsOwnPagesMayUseItAndTheLogSaysItIsOpen) {
  const auto foreign = request(port, "GET", "/api/v1/transcript", "Origin: http://evil.example\r\n");
  EXPECT_EQ(foreign.status, 403) << foreign.head.toStdString();
  // Pages of this machine that are not the API's own origin: another port, another loopback
  // address on the same port, another scheme on the same host and port.
  const QByteArray otherPort = QByteArray::number(port == 65535 ? 1 : port + 1);
  const QByteArray samePort = QByteArray::number(port);
  const auto channelsBefore = request(port, "GET", "/api/v1/channels").json()["data"].toArray().size();
  for (const QByteArray& origin : {"http://127.0.0.1:" + otherPort, "http://localhost:" + otherPort,
                                   "http://127.0.0.2:" + samePort, "https://127.0.0.1:" + samePort}) {
    EXPECT_EQ(request(port, "GET", "/api/v1/transcript", "Origin: " + origin + "\r\n").status, 403) << origin.toStdString();
    EXPECT_EQ(request(port, "POST", "/api/v1/channels", "Origin: " + origin + "\r\n", R"({"name":"From a page"})").status, 403)
        << origin.toStdString();
  }
  EXPECT_EQ(request(port, "GET", "/api/v1/channels").json()["data"].toArray().size(), channelsBefore);
  EXPECT_TRUE(foreign.json()["error"].toObject()["message"].toString().contains("turn on authentication"));
  EXPECT_FALSE(foreign.head.contains("Access-Control-")) << foreign.head.toStdString();
  const auto automation = request(port, "POST", "/api/v1/automations", "Origin: http://evil.example\r\n",
                                  R"({"name":"x","trigger":{"type":"httpWebhook","path":"x"},"actions":[]})");
  EXPECT_EQ(automation.status, 403);
  EXPECT_EQ(request(port, "GET", "/api/v1/automations").json()["data"].toArray().size(), 0);

  const auto own = request(port, "GET", "/api/v1/status", "Origin: http://127.0.0.1:" + QByteArray::number(port) + "\r\n");
  EXPECT_EQ(own.status, 200);
  EXPECT_TRUE(own.head.contains("Access-Control-Allow-Origin: *")) << own.head.toStdString();
  EXPECT_EQ(request(port, "GET", "/api/v1/status").status, 200);

  EXPECT_TRUE(waitUntil([&] { return app->said("open to the network without authentication"); }, 30s));
  const QString output = QString::fromStdString(app->output());
  EXPECT_EQ(output.count(QStringLiteral("open to the network without authentication")), 1) << app->output();
  EXPECT_TRUE(output.contains(QStringLiteral("pages served from any other port or name of this machine are refused")))
      << app->output();
}

TEST_F(LocalApiApp, AnswersTheEdgesAsDescribed) {
  // Below /midi only /midi itself answers 405; an unknown transfer coding is not read as a body.
  EXPECT_EQ(request(port, "POST", "/api/v1/midi").status, 405);
  EXPECT_EQ(request(port, "GET", "/api/v1/midi/send").status, 404);
  EXPECT_EQ(request(port, "DELETE", "/api/v1/midi/devices").status, 404);
  const auto coded = parsed(exchange(port, "POST /api/v1/webhooks/door HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                           "Transfer-Encoding: gzip, chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"));
  EXPECT_EQ(coded.status, 501) << coded.head.toStdString();

  // An import error says what is wrong in words, not in the parser's.
  const QByteArray document = QByteArray(R"({"name":"x","colour":"red"})").toBase64();
  const auto refused = request(port, "POST", "/api/v1/configurations/import", {}, R"({"data":")" + document + R"("})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["error"].toObject()["message"].toString(),
            QStringLiteral("The file is not a valid session configuration: unknown key 'colour'."));

  // The export says what it leaves out, and its reply imports as it is.
  const QString active = request(port, "GET", "/api/v1/configurations/active").json()["data"].toObject()["id"].toString();
  const auto exported = request(port, "GET", "/api/v1/configurations/" + active.toUtf8() + "/export");
  ASSERT_EQ(exported.status, 200);
  const QJsonObject data = exported.json()["data"].toObject();
  EXPECT_TRUE(data["note"].toString().contains(QStringLiteral("Passwords are left out"))) << exported.body.toStdString();
  EXPECT_EQ(request(port, "POST", "/api/v1/configurations/import", {}, QJsonDocument(data).toJson()).status, 201);

  // A "since" past what the clock holds keeps nothing.
  const auto channel = request(port, "POST", "/api/v1/channels", {}, R"({"name":"Edge"})");
  const QByteArray id = channel.json()["data"].toObject()["id"].toString().toUtf8();
  ASSERT_EQ(request(port, "POST", "/api/v1/channels/" + id + "/send", {}, R"({"text":"hello"})").status, 200);
  EXPECT_EQ(request(port, "GET", "/api/v1/transcript").json()["data"].toArray().size(), 1);
  for (const char* since : {"2262-04-12T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    const auto later = request(port, "GET", QByteArray("/api/v1/transcript?since=") + since);
    EXPECT_EQ(later.json()["data"].toArray().size(), 0) << since << later.body.toStdString();
  }
}

// One client trickling a thousand connections' headers locks no other client out: it holds at
// most its own share, its trickling connections are closed once their headers are late, and a
// client from another address keeps getting answers all along.
TEST_F(LocalApiApp, OneClientTricklingAThousandConnectionsLocksNoOtherClientOut) {
  Slowloris slowloris(port, 1000);
  std::chrono::steady_clock::duration longest{};
  int answered = 0;
  // Until the server has closed trickling connections for their late headers (a few seconds),
  // and at least a few rounds beyond.
  while (answered < 20 || slowloris.closedWhileTrickling() == 0) {
    const auto asked = std::chrono::steady_clock::now();
    const auto answer = parsed(requestFrom("127.0.0.2", port, "/api/v1/ping"));
    longest = std::max(longest, std::chrono::steady_clock::now() - asked);
    ASSERT_EQ(answer.status, 200) << answer.head.toStdString() << "\n" << app->output();
    ++answered;
    ASSERT_LT(answered, 2000) << "the trickling connections were never closed";
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(slowloris.refused(), 0);
  std::printf("[ figure ] during a slowloris of 1000 connections from 127.0.0.1, %d requests from 127.0.0.2 "
              "were answered; the longest wait was %lld ms\n",
              answered, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
}

// Every answer after which the connection ends says "Connection: close", so that a client that
// pools connections never sends its next request on one the server is closing; the others say
// "keep-alive" and the connection serves the next request.
TEST_F(LocalApiApp, EveryAnswerSaysWhetherTheConnectionStaysOpen) {
  const QByteArray host = "Host: 127.0.0.1\r\n";
  const QByteArray last = "GET /api/v1/ping HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const struct {
    const char* what;
    QByteArray first;
    int status;
    bool staysOpen;
  } cases[] = {
      {"HTTP/1.1", "GET /api/v1/ping HTTP/1.1\r\n" + host + "\r\n", 200, true},
      {"HTTP/1.0 asking for keep-alive", "GET /api/v1/ping HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n\r\n", 200,
       true},
      {"a client asking for close", "GET /api/v1/ping HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 200, false},
      {"a client asking for close, in other letters", "GET /api/v1/ping HTTP/1.1\r\n" + host + "connection: Close\r\n\r\n",
       200, false},
      {"a POST asking for close", "POST /api/v1/channels HTTP/1.1\r\n" + host +
                                      "Connection: close\r\nContent-Type: application/json\r\nContent-Length: 1\r\n\r\n{",
       400, false},
      {"HTTP/1.0", "GET /api/v1/ping HTTP/1.0\r\n" + host + "\r\n", 200, false},
      {"an upgrade to something else", "GET /api/v1/ping HTTP/1.1\r\n" + host + "Upgrade: h2c\r\nConnection: Upgrade\r\n\r\n",
       200, false},
      {"a refused WebSocket upgrade", "GET /api/v1/socket HTTP/1.1\r\n" + host +
                                          "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                                          "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       404, false},
      {"a foreign Host", "GET /api/v1/ping HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403, false},
      {"a malformed header", "GET /api/v1/ping HTTP/1.1\r\n" + host + "Bad Name: x\r\n\r\n", 400, false},
      {"a body over the bound", "POST /api/v1/channels HTTP/1.1\r\n" + host + "Content-Length: 999999999\r\n\r\n", 413,
       false},
      {"an unknown transfer coding", "POST /api/v1/channels HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 501,
       false},
  };
  for (const auto& c : cases) {
    const auto conversation = converse("127.0.0.1", port, c.first + last);
    const auto answers = answersIn(conversation.bytes);
    ASSERT_FALSE(answers.isEmpty()) << c.what;
    EXPECT_EQ(answers[0].status, c.status) << c.what << "\n" << answers[0].head.toStdString();
    EXPECT_TRUE(conversation.closed) << c.what;
    const QByteArray says = c.staysOpen ? "\r\nConnection: keep-alive" : "\r\nConnection: close";
    EXPECT_TRUE(answers[0].head.contains(says)) << c.what << "\n" << answers[0].head.toStdString();
    // The request sent on behind it is answered exactly when the connection stayed open.
    EXPECT_EQ(answers.size(), c.staysOpen ? 2 : 1) << c.what << "\n" << conversation.bytes.toStdString();
    if (answers.size() == 2) EXPECT_TRUE(answers[1].head.contains("\r\nConnection: close")) << c.what;
  }
}

// A dashboard holding many event streams and WebSockets does not lock the tools of its own
// machine out of requests: streams count against a larger bound of their own, and past that a
// further stream alone is refused.
TEST_F(LocalApiApp, StreamsFromOneAddressLeaveItsRequestsServed) {
  const APIConfiguration defaults;
  ASSERT_GT(defaults.maxStreamsPerAddress, defaults.maxConnectionsPerAddress);
  std::vector<int> streams;
  const auto closeAll = qScopeGuard([&] {
    for (const int fd : streams) ::close(fd);
  });
  for (std::size_t i = 0; i < defaults.maxStreamsPerAddress; ++i) {
    const bool webSocket = i % 2 == 1;
    const auto [fd, status] = openStream("127.0.0.1", port, webSocket);
    ASSERT_GE(fd, 0) << "stream " << i << " was closed";
    streams.push_back(fd);
    ASSERT_EQ(status, webSocket ? 101 : 200) << "stream " << i;
  }
  // Requests from the same address are served all along.
  EXPECT_EQ(parsed(requestFrom("127.0.0.1", port, "/api/v1/ping")).status, 200);
  // One stream more from that address is refused, and the answer says the connection ends.
  for (const bool webSocket : {false, true}) {
    const QByteArray text = webSocket ? QByteArray("GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                   "Sec-WebSocket-Version: 13\r\n\r\n")
                                      : QByteArray("GET /api/v1/transcript/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto refused = converse("127.0.0.1", port, text);
    EXPECT_EQ(parsed(refused.bytes).status, 503) << webSocket << "\n" << refused.bytes.toStdString();
    EXPECT_TRUE(parsed(refused.bytes).head.contains("\r\nConnection: close")) << refused.bytes.toStdString();
    EXPECT_TRUE(refused.closed);
  }
  // Another address has streams of its own.
  const auto [other, otherStatus] = openStream("127.0.0.2", port, false);
  if (other >= 0) streams.push_back(other);
  EXPECT_EQ(otherStatus, 200);
  // A closed stream gives its place back.
  ::close(streams.front());
  streams.erase(streams.begin());
  int reopened = -1;
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto [fd, status] = openStream("127.0.0.1", port, true);
        if (status == 101) reopened = fd;
        else if (fd >= 0) ::close(fd);
        return status == 101;
      },
      60s));
  if (reopened >= 0) streams.push_back(reopened);
  EXPECT_EQ(parsed(requestFrom("127.0.0.1", port, "/api/v1/ping")).status, 200);
}

// A write is answered with what was stored: members that name no channel are left out of the
// answer as of the group, with the note imports give; a send to no destination is not "sent".
TEST_F(LocalApiApp, WritesAreAnsweredWithWhatWasStored) {
  const auto dataOf = [](const Answer& a) { return a.json()["data"].toObject(); };
  const QByteArray a = dataOf(request(port, "POST", "/api/v1/channels", {}, R"({"name":"A"})"))["id"].toString().toUtf8();
  ASSERT_FALSE(a.isEmpty());
  const QByteArray nobody = "99999999-9999-4999-8999-999999999999";
  const auto created =
      request(port, "POST", "/api/v1/groups", {}, R"({"name":"G","channelIds":[")" + a + R"(",")" + nobody + R"(","11111111-1111-4111-8111-111111111111"]})");
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QByteArray group = dataOf(created)["id"].toString().toUtf8();
  const struct {
    const char* what;
    Answer answer;
    QStringList members;
    QString note;
  } cases[] = {
      {"a group made with two ids that name no channel", created, {QString::fromUtf8(a)},
       QStringLiteral("2 group members that name no channel of the configuration were left out.")},
      {"a group changed to one that names none",
       request(port, "PUT", "/api/v1/groups/" + group, {}, R"({"channelIds":[")" + nobody + R"("]})"), {},
       QStringLiteral("1 group member that names no channel of the configuration was left out.")},
      {"a group changed to channels only",
       request(port, "PUT", "/api/v1/groups/" + group, {}, R"({"channelIds":[")" + a + R"("]})"), {QString::fromUtf8(a)},
       {}},
  };
  for (const auto& c : cases) {
    const QJsonObject data = dataOf(c.answer);
    QStringList members;
    for (const auto& member : data["channelIds"].toArray()) members << member.toString();
    EXPECT_EQ(members, c.members) << c.what << ": " << c.answer.body.toStdString();
    EXPECT_EQ(data["note"].toString(), c.note) << c.what;
    EXPECT_EQ(data.contains("note"), !c.note.isEmpty()) << c.what;
    // What the answer says is what a read finds.
    QJsonObject stored = data;
    stored.remove(QStringLiteral("note"));
    if (&c == &cases[std::size(cases) - 1]) {
      EXPECT_EQ(dataOf(request(port, "GET", "/api/v1/groups/" + group)), stored) << c.what;
    }
  }

  // A channel's record carries its own keywords, as its keyword list does.
  ASSERT_EQ(request(port, "POST", "/api/v1/channels/" + a + "/keywords", {}, R"({"text":"cue"})").status, 201);
  const QJsonArray keywords = request(port, "GET", "/api/v1/channels/" + a + "/keywords").json()["data"].toArray();
  ASSERT_EQ(keywords.size(), 1);
  EXPECT_EQ(dataOf(request(port, "GET", "/api/v1/channels/" + a))["keywords"].toArray(), keywords);

  const QByteArray destination =
      dataOf(request(port, "POST", "/api/v1/osc/destinations", {},
                     R"({"name":"Desk","host":"127.0.0.1","port":9,"isEnabled":false})"))["id"].toString().toUtf8();
  ASSERT_FALSE(destination.isEmpty());
  const struct {
    QByteArray destinationId;
    int status;
  } sends[] = {{nobody, 404}, {destination, 200}};
  for (const auto& send : sends) {
    const auto answer = request(port, "POST", "/api/v1/osc/send", {},
                                R"({"destinationId":")" + send.destinationId + R"(","addressPattern":"/go"})");
    EXPECT_EQ(answer.status, send.status) << send.destinationId.toStdString() << ": " << answer.body.toStdString();
  }

  // The description it serves does not promise an event it never sends.
  const QByteArray description = request(port, "GET", "/api/v1/openapi.yaml").body;
  const qsizetype event = description.indexOf("- name: status.channelStateChanged");
  ASSERT_GE(event, 0);
  EXPECT_TRUE(description.mid(event, description.indexOf("- name:", event + 1) - event).contains("Never sent"))
      << description.mid(event, 300).toStdString();
  EXPECT_TRUE(request(port, "GET", "/").body.contains("<td><code>status.channelStateChanged</code></td><td>status</td>"
                                                      "<td><code>Channel</code></td><td>Never sent"));
}

// Colour text is read by one rule wherever the API takes it: a sign before five digits and
// white space beyond ASCII are read as the colour editors read them, and the colour is written
// back in its one form; text that is no six-digit colour is refused as before.
TEST_F(LocalApiApp, ReadsColourTextByTheOneRuleAndWritesItBackInItsOneForm) {
  const struct {
    QByteArray path;
    QByteArray body;
    const char* key;
    int status;
    QString answer;
  } cases[] = {
      {"/api/v1/keywords", R"({"text":"signed","highlightColor":"+FFAA0"})", "highlightColor", 201,
       QStringLiteral("#0FFAA0")},
      {"/api/v1/keywords", "{\"text\":\"spaced\",\"highlightColor\":\"\u00a0#ff8000\u2003\"}", "highlightColor", 201,
       QStringLiteral("#FF8000")},
      {"/api/v1/channels", R"({"name":"Zero","color":"-00000"})", "color", 201, QStringLiteral("#000000")},
      {"/api/v1/keywords", R"({"text":"short","highlightColor":"#f80"})", "highlightColor", 400,
       QStringLiteral("'highlightColor' must be a colour of the form #RRGGBB")},
      {"/api/v1/channels", R"({"name":"Minus","color":"-00001"})", "color", 400,
       QStringLiteral("'color' must be a colour of the form #RRGGBB")},
  };
  for (const auto& c : cases) {
    const auto answer = request(port, "POST", c.path, {}, c.body);
    ASSERT_EQ(answer.status, c.status) << c.body.toStdString() << ": " << answer.body.toStdString();
    const QJsonObject json = answer.json();
    const QString said = c.status == 201 ? json["data"].toObject()[QLatin1String(c.key)].toString()
                                         : json["error"].toObject()["message"].toString();
    EXPECT_EQ(said, c.answer) << c.body.toStdString() << ": " << answer.body.toStdString();
  }
}

// A configuration imported through the API and from a file: group members that name no channel
// of it are left out (and the answer says so), and an ordinary import logs no error.
// A group as `GET` gives it goes back with `PUT` as it is, and reads the same afterwards.
TEST_F(LocalApiApp, AGroupIsWrittenBackAsItWasRead) {
  const auto created = [&](const QByteArray& path, const QByteArray& body) {
    const auto answer = request(port, "POST", path, {}, body);
    EXPECT_EQ(answer.status, 201) << path.toStdString() << ": " << answer.body.toStdString();
    return answer.json()["data"].toObject()["id"].toString().toUtf8();
  };
  const QByteArray a = created("/api/v1/channels", R"({"name":"A"})");
  const QByteArray b = created("/api/v1/channels", R"({"name":"B"})");
  const QByteArray group = created("/api/v1/groups", R"({"name":"Both","channelIds":[")" + b + R"(",")" + a + R"("]})");
  const auto read = request(port, "GET", "/api/v1/groups/" + group);
  ASSERT_EQ(read.status, 200) << read.body.toStdString();
  const QJsonObject asRead = read.json()["data"].toObject();
  const auto written =
      request(port, "PUT", "/api/v1/groups/" + group, {}, QJsonDocument(asRead).toJson(QJsonDocument::Compact));
  EXPECT_EQ(written.status, 200) << written.body.toStdString();
  EXPECT_EQ(written.json()["data"].toObject(), asRead) << written.body.toStdString();
  EXPECT_EQ(request(port, "GET", "/api/v1/groups/" + group).json()["data"].toObject(), asRead);
}

TEST_F(LocalApiApp, ImportsKeepOnlyGroupMembersThatNameAChannel) {
  const QByteArray document = R"({"name":"Meeting","channels":[)"
                              R"({"id":{"string":"11111111-1111-4111-8111-111111111111"},"name":"Desk","channel":{}},)"
                              R"({"id":{"string":"22222222-2222-4222-8222-222222222222"},"name":"Team","group":{"channels":[)"
                              R"({"string":"11111111-1111-4111-8111-111111111111"},)"
                              R"({"string":"99999999-9999-4999-8999-999999999999"}]}}]})";
  const auto imported =
      request(port, "POST", "/api/v1/configurations/import", {}, R"({"data":")" + document.toBase64() + R"("})");
  ASSERT_EQ(imported.status, 201) << imported.body.toStdString();
  const QJsonObject data = imported.json()["data"].toObject();
  EXPECT_EQ(data["note"].toString(),
            QStringLiteral("1 group member that names no channel of the configuration was left out."));
  const auto exported = request(port, "GET", "/api/v1/configurations/" + data["id"].toString().toUtf8() + "/export");
  ASSERT_EQ(exported.status, 200);
  const QByteArray json = QByteArray::fromBase64(exported.json()["data"].toObject()["data"].toString().toUtf8());
  EXPECT_TRUE(json.contains("11111111-1111-4111-8111-111111111111")) << json.toStdString();
  EXPECT_FALSE(json.contains("99999999-9999-4999-8999-999999999999")) << json.toStdString();

  // The same document as a file the program is asked to open.
  const QString file = home.path(QStringLiteral("Night Shift.qvconfig"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(document);
  }
  QProcess second;
  second.setProcessEnvironment(home.environment());
  second.start(kApplication, {file});
  EXPECT_TRUE(second.waitForFinished(60000));
  const auto active = [&] { return request(port, "GET", "/api/v1/configurations/active").json()["data"].toObject(); };
  ASSERT_TRUE(waitUntil([&] { return active()["name"].toString() == QStringLiteral("Night Shift"); }, 30s))
      << app->output();
  EXPECT_TRUE(waitUntil([&] { return app->said("Night Shift imported: 1 group member that names no channel"); }, 30s))
      << app->output();
  const auto fileExport = request(port, "GET", "/api/v1/configurations/" + active()["id"].toString().toUtf8() + "/export");
  EXPECT_FALSE(QByteArray::fromBase64(fileExport.json()["data"].toObject()["data"].toString().toUtf8())
                   .contains("99999999-9999-4999-8999-999999999999"));
  EXPECT_FALSE(app->said("not in main list")) << app->output();
}

// An import that is not JSON says what is wrong with it in words.
TEST_F(LocalApiApp, ImportErrorsSayWhatIsWrongWithTheText) {
  const struct {
    QByteArray document;
    const char* said;
  } cases[] = {
      {R"({"keywords":[{"highlightColor":{"red":1e999}}]})",
       "The file is not a valid session configuration: the number 1e999 at line 1, column 39 is out of range"},
      {R"({"name":"\ud800"})", "The file is not a valid session configuration: a lone surrogate \\ud800 at line 1, column 10"},
      {R"({"name":"\u12"})", "The file is not a valid session configuration: an invalid character escape at line 1, column 10"},
      // A key given twice is refused where it comes the second time, however it is spelt.
      {R"({"name":"first","name":"second"})",
       "The file is not a valid session configuration: the key \"name\" is given twice in one object, the second "
       "time at line 1, column 17"},
      {R"({"name":"x","n\u0061me":"y"})",
       "The file is not a valid session configuration: the key \"name\" is given twice in one object, the second "
       "time at line 1, column 13"},
      {"{\"name\":\"x\",\n \"channels\":[{\"name\":\"A\",\"channel\":{}},\n  {\"name\":\"B\",\"channel\":{},\"name\":\"C\"}]}",
       "The file is not a valid session configuration: the key \"name\" is given twice in one object, the second "
       "time at line 3, column 28"},
  };
  for (const auto& c : cases) {
    const auto refused =
        request(port, "POST", "/api/v1/configurations/import", {}, R"({"data":")" + c.document.toBase64() + R"("})");
    EXPECT_EQ(refused.status, 400) << c.said;
    EXPECT_TRUE(refused.json()["error"].toObject()["message"].toString().startsWith(QString::fromUtf8(c.said)))
        << refused.body.toStdString();
  }
}

// A body that gives a key twice is refused with the place, whatever it was for, and changes nothing;
// the same key in two objects is no repetition.
TEST_F(LocalApiApp, BodiesThatGiveAKeyTwiceAreRefused) {
  const auto channels = [&] { return request(port, "GET", "/api/v1/channels").json()["data"].toArray().size(); };
  const auto before = channels();
  const struct {
    QByteArray path;
    QByteArray body;
    const char* said;
  } cases[] = {
      {"/api/v1/channels", R"({"name":"first","name":"second"})",
       R"(Invalid JSON: the key "name" is given twice in one object, the second time at line 1, column 17)"},
      {"/api/v1/groups", "{\"name\":\"G\",\n\"channelIds\":[],\"channelIds\":[]}",
       R"(Invalid JSON: the key "channelIds" is given twice in one object, the second time at line 2, column 17)"},
      {"/api/v1/configurations/import", R"({"data":"e30=","name":"a","name":"b"})",
       R"(Invalid JSON: the key "name" is given twice in one object, the second time at line 1, column 27)"},
  };
  for (const auto& c : cases) {
    const auto refused = request(port, "POST", c.path, {}, c.body);
    EXPECT_EQ(refused.status, 400) << c.path.toStdString() << ": " << refused.body.toStdString();
    EXPECT_EQ(refused.json()["error"].toObject()["message"].toString(), QString::fromUtf8(c.said)) << c.path.toStdString();
  }
  EXPECT_EQ(channels(), before);
  EXPECT_EQ(request(port, "GET", "/api/v1/groups").json()["data"].toArray().size(), 0);
  const auto twoObjects = request(port, "POST", "/api/v1/groups", {}, R"({"name":"G","channelIds":[],"x":{"name":1}})");
  EXPECT_FALSE(twoObjects.json()["error"].toObject()["message"].toString().contains(QStringLiteral("twice")))
      << twoObjects.body.toStdString();
}

// The page at / and /docs: titled, described, self-contained, and listing every route the
// description lists with its method.
TEST_F(LocalApiApp, ServesAReadableReferenceOfEveryRoute) {
  const auto page = request(port, "GET", "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(page.head.contains("Content-Type: text/html; charset=utf-8"));
  EXPECT_EQ(request(port, "GET", "/docs").body, page.body);
  const QString html = QString::fromUtf8(page.body);
  EXPECT_TRUE(html.contains(QStringLiteral("<title>Quorvel API Reference</title>")));
  EXPECT_TRUE(html.contains(QStringLiteral(
      R"(<meta name="description" content="Interactive API reference for the Quorvel Application API.">)")));
  for (const char* external : {"<script", "<link", "src=", "@import", "url(", "http://", "https://"}) {
    EXPECT_FALSE(html.contains(QLatin1String(external))) << external;
  }

  QFile description(QStringLiteral(QUORVEL_BIN_DIR "/openapi.yaml"));
  ASSERT_TRUE(description.open(QIODevice::ReadOnly));
  // Each route of the description as the page shows it: "GET /api/v1/channels/{id}".
  QStringList routes;
  QString path;
  QString prefix;
  static const QRegularExpression pathLine(QStringLiteral("^  (/\\S*):$"));
  static const QRegularExpression methodLine(QStringLiteral("^    (get|put|post|delete|patch):$"));
  for (const QString& line : QString::fromUtf8(description.readAll()).split(QLatin1Char('\n'))) {
    if (const auto m = pathLine.match(line); m.hasMatch()) {
      path = m.captured(1);
      prefix = QStringLiteral("/api/v1");
    } else if (line == QLatin1String("    - url: /")) {
      prefix.clear();  // a route outside the API's base, as / and /docs
    } else if (const auto m = methodLine.match(line); m.hasMatch() && !path.isEmpty()) {
      routes << m.captured(1).toUpper() + QLatin1Char(' ') + prefix + path;
    }
  }
  for (const QString& route : routes) EXPECT_TRUE(html.contains(route.toHtmlEscaped())) << route.toStdString();
  EXPECT_GE(routes.size(), 80);
}

}  // namespace
