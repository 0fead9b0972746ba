#include "ApplicationAPI/APIConfiguration.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;

// Names of their own: the files of this folder are compiled together.
namespace real_clients {

// The JSON body of one GET from the API, empty when it did not answer 200.
QJsonObject getJSON(std::uint16_t port, const QByteArray& path) {
  const QByteArray response = apiRequest(port, "GET", path);
  if (!response.startsWith("HTTP/1.1 200")) return {};
  return QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
}

// One field of every entry of a list the API answers.
QStringList fieldOfEach(std::uint16_t port, const QByteArray& path, const QString& field) {
  QStringList values;
  for (const auto& entry : getJSON(port, path)[QStringLiteral("data")].toArray()) {
    values += entry.toObject()[field].toString();
  }
  return values;
}

std::string lines(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }
std::string lines(const QString& output) { return output.trimmed().toStdString(); }

// The built program with its local API on and authentication off, as it starts by default.
class RealClientsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    port = storeApiSettings(home);
    app.emplace(home.environment());
    ASSERT_TRUE(app->launched()) << app->output();
    ASSERT_TRUE(apiAnswers(port)) << app->output();
  }
  void TearDown() override {
    if (app) EXPECT_TRUE(app->terminate()) << app->output();
  }

  TemporaryHome home;
  std::uint16_t port = 0;
  std::optional<RunningApp> app;
};

// npm `ws` saw the connection drop (1006) when the program closed before reading what was
// still on its way; the close frame must reach it whatever the number of fragments.
TEST_F(RealClientsApp, AnOversizedFragmentedMessageFromNpmWsIsClosedWith1009) {
  const auto limit = APIConfiguration{}.maxWebSocketMessageBytes;
  const QStringList rounds{QStringLiteral("4"), QStringLiteral("16"), QStringLiteral("100")};
  QStringList arguments{QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port), QString::number(2 * limit)};
  QStringList expected;
  for (int round = 0; round < 3; ++round) {
    arguments += rounds;
    for (const auto& fragments : rounds) expected += fragments + QStringLiteral(" fragments: close 1009");
  }
  const auto client = runTestClient(QStringLiteral("ws-oversized-message.mjs"), arguments);
  ASSERT_EQ(client.exitCode, 0) << client.output.toStdString();
  EXPECT_EQ(lines(client.output), lines(expected));
  EXPECT_EQ(apiRequest(port, "GET", "/api/v1/status").mid(9, 3), "200") << app->output();
}

// Without a key, a page of another origin (here another port of this machine) can neither read
// nor change anything nor open an event stream in a real browser, and the API's own pages can.
TEST_F(RealClientsApp, InChromiumOnlyTheAPIsOwnPagesMayUseItWithoutAKey) {
  const auto client = runTestClient(QStringLiteral("browser-origins.mjs"), {QStringLiteral("http://127.0.0.1:%1").arg(port)});
  ASSERT_EQ(client.exitCode, 0) << client.output.toStdString();
  const QStringList expected{
      QStringLiteral("another page: GET /api/v1/channels: failed"),
      QStringLiteral("another page: POST /api/v1/channels: failed"),
      QStringLiteral("another page: simple POST /api/v1/channels: sent, answer unreadable"),
      QStringLiteral("another page: WebSocket /api/v1/ws: failed"),
      QStringLiteral("another page: EventSource /api/v1/transcript/stream: failed"),
      QStringLiteral("its own page: GET /api/v1/channels: status 200"),
      QStringLiteral("its own page: POST /api/v1/channels: status 201"),
      QStringLiteral("its own page: simple POST /api/v1/channels: status 201"),
      QStringLiteral("its own page: WebSocket /api/v1/ws: opened"),
      QStringLiteral("its own page: EventSource /api/v1/transcript/stream: opened"),
  };
  EXPECT_EQ(lines(client.output), lines(expected));
  // The simple post reached the program, which would have made the channel but for the origin.
  EXPECT_EQ(lines(fieldOfEach(port, "/api/v1/channels", QStringLiteral("name"))),
            lines(QStringList{QStringLiteral("From its own page"), QStringLiteral("From its own page (simple)")}));
  // Every attempt of the other page reached the program and was refused there.
  const QStringList refusals{QStringLiteral("API GET /api/v1/channels \u2192 403"), QStringLiteral("API OPTIONS /api/v1/channels \u2192 403"),
                             QStringLiteral("API POST /api/v1/channels \u2192 403"), QStringLiteral("API GET /api/v1/ws \u2192 403"),
                             QStringLiteral("API GET /api/v1/transcript/stream \u2192 403")};
  QStringList activity;
  EXPECT_TRUE(waitUntil(
      [&] {
        activity = fieldOfEach(port, "/api/v1/activity?limit=200", QStringLiteral("summary"));
        return std::all_of(refusals.begin(), refusals.end(), [&](const QString& r) { return activity.contains(r); });
      },
      std::chrono::seconds(30)))
      << lines(activity);
}

}  // namespace real_clients
