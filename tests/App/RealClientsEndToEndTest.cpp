#include "ApplicationAPI/APIConfiguration.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"

#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;
using namespace quorvel::test;

// Names of their own: the files of this folder are compiled together.
namespace real_clients {

// The third-party clients of tests/clients, installed there by scripts/install-test-clients.sh.
const QString kClients = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/clients");

// Runs one of the client scripts with node; its output, or a failure naming what is missing.
::testing::AssertionResult runClient(const QString& script, const QStringList& arguments, QString& output) {
  if (!QFileInfo::exists(kClients + QStringLiteral("/node_modules/.package-lock.json"))) {
    return ::testing::AssertionFailure() << "the test clients are not installed in tests/clients: run "
                                            "scripts/install-test-clients.sh (make test does)";
  }
  const auto run = runProgram(QStringLiteral("node"), QStringList{kClients + QLatin1Char('/') + script} + arguments);
  output = run.output;
  if (run.exitCode != 0) return ::testing::AssertionFailure() << script.toStdString() << " failed: " << output.toStdString();
  return ::testing::AssertionSuccess();
}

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
  QString output;
  ASSERT_TRUE(runClient(QStringLiteral("ws-oversized-message.mjs"), arguments, output));
  EXPECT_EQ(output.trimmed().split(QLatin1Char('\n')).join(QLatin1Char('\n')).toStdString(),
            expected.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(apiRequest(port, "GET", "/api/v1/status").mid(9, 3), "200") << app->output();
}

}  // namespace real_clients
