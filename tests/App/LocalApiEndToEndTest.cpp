#include "Data/DataController.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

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
  QByteArray text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
  if (!body.isEmpty()) text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  return parsed(exchange(port, text + "\r\n" + body));
}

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
}

TEST_F(LocalApiApp, WithoutAKeyOnlyPagesOfThisMachineMayUseItAndTheLogSaysItIsOpen) {
  const auto foreign = request(port, "GET", "/api/v1/transcript", "Origin: http://evil.example\r\n");
  EXPECT_EQ(foreign.status, 403) << foreign.head.toStdString();
  EXPECT_TRUE(foreign.json()["error"].toObject()["message"].toString().contains("turn on authentication"));
  EXPECT_FALSE(foreign.head.contains("Access-Control-")) << foreign.head.toStdString();
  const auto automation = request(port, "POST", "/api/v1/automations", "Origin: http://evil.example\r\n",
                                  R"({"name":"x","trigger":{"type":"httpWebhook","path":"x"},"actions":[]})");
  EXPECT_EQ(automation.status, 403);
  EXPECT_EQ(request(port, "GET", "/api/v1/automations").json()["data"].toArray().size(), 0);

  const auto own = request(port, "GET", "/api/v1/status", "Origin: http://localhost:" + QByteArray::number(port) + "\r\n");
  EXPECT_EQ(own.status, 200);
  EXPECT_TRUE(own.head.contains("Access-Control-Allow-Origin: *")) << own.head.toStdString();
  EXPECT_EQ(request(port, "GET", "/api/v1/status").status, 200);

  EXPECT_TRUE(waitUntil([&] { return app->said("open to the network without authentication"); }, 30s));
  const QString output = QString::fromStdString(app->output());
  EXPECT_EQ(output.count(QStringLiteral("open to the network without authentication")), 1) << app->output();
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
