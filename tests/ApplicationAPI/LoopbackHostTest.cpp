/*
 * Runs a server and sends it raw requests to check that the Host header decides who is answered:
 * loopback names and addresses are served, while other values get a 403 with a JSON error. Each
 * server case starts the server before it connects, sends through `exchange` or its own client,
 * and hands refusals to `expectRefused`. Later cases apply the rule to pipelined requests,
 * preflights, event streams and WebSocket upgrades. The last one asks the check directly, with no
 * server, which bind addresses it covers.
 */
#include "ApplicationAPI/LoopbackHostCheck.h"
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;

class LoopbackHostTest : public ServerFixture {
 protected:
  // One raw request on a fresh connection; `hostLines` are written as they are.
  std::optional<LoopbackResponse> exchange(const std::string& head, const std::string& hostLines) {
    LoopbackHTTPClient client(port);
    // The CRLF added here is the blank line that ends the headers, so `head` and any `hostLines`
    // must bring their own line ends.
    if (!client.write(head + hostLines + "\r\n")) return std::nullopt;
    return client.readResponse();
  }

  static void expectRefused(const std::optional<LoopbackResponse>& response,
                            const std::string& what) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next value.
    ASSERT_TRUE(response) << what;
    EXPECT_EQ(response->result_int(), 403) << what;
    EXPECT_EQ((*response)[http::field::content_type], "application/json; charset=utf-8") << what;
    // With exceptions off, bad JSON gives a discarded value that is not an object, so the next
    // assertion fails and nothing is thrown.
    const auto body = nlohmann::json::parse(response->body(), nullptr, false);
    ASSERT_TRUE(body.is_object()) << what;
    EXPECT_EQ(body["error"]["code"], "FORBIDDEN") << what;
    EXPECT_NE(body["error"]["message"].get<std::string>().find("localhost"), std::string::npos) << what;
    EXPECT_TRUE(body["meta"].contains("timestamp")) << what;
  }
};

TEST_F(LoopbackHostTest, AnswersOnlyRequestsAddressedToLoopback) {
  startServer();
  // The port in Host is not matched: 24480 and 8 cannot both be the listening port, yet both pass.
  const std::string accepted[] = {"localhost",   "LocalHost:24480", "localhost.", "127.0.0.1",
                                  "127.0.0.1:8", "127.5.6.7",       "[::1]",      "[::1]:24480"};
  for (const auto& host : accepted) {
    const auto response = exchange("GET /api/v1/ping HTTP/1.1\r\n", "Host: " + host + "\r\n");
    ASSERT_TRUE(response) << host;
    EXPECT_EQ(response->result_int(), 200) << host;
  }

  // Several entries would slip past a prefix test, such as "127.0.0.1.nip.io"; others have an
  // unclosed bracket, a port that is not a number or one above 65535.
  const std::string refused[] = {"evil.example",   "evil.example:24480", "localhost.evil.example",
                                 "127.0.0.1.nip.io", "10.0.0.1",         "0.0.0.0",
                                 "[::2]",          "[::1",               "localhost:http",
                                 "localhost:99999", "",                  "127.1"};
  for (const auto& host : refused) {
    // A write that would change something proves that nothing ran.
    const auto response = exchange("POST /api/v1/webhooks/door HTTP/1.1\r\nContent-Length: 0\r\n",
                                   "Host: " + host + "\r\n");
    expectRefused(response, host);
  }
  EXPECT_TRUE(data->webhooks().empty());

  // No Host at all is refused where HTTP/1.1 requires one; two Hosts are refused even when one is good.
  expectRefused(exchange("GET /api/v1/ping HTTP/1.1\r\n", ""), "no Host");
  expectRefused(exchange("GET /api/v1/ping HTTP/1.1\r\n", "Host: localhost\r\nHost: evil.example\r\n"), "two Hosts");
  // HTTP/1.0 does not require Host, so its absence is accepted here.
  const auto http10 = exchange("GET /api/v1/ping HTTP/1.0\r\n", "");
  ASSERT_TRUE(http10);
  EXPECT_EQ(http10->result_int(), 200);
}

TEST_F(LoopbackHostTest, RefusedRequestsAreReportedAndCloseTheConnection) {
  startServer();
  LoopbackHTTPClient client(port);
  // Both requests go out in one write, so the second, with a good Host, is already waiting when
  // the first is refused.
  ASSERT_TRUE(client.write("GET /api/v1/status?key=s3cret HTTP/1.1\r\nHost: evil.example\r\n\r\n"
                           "GET /api/v1/ping HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  expectRefused(client.readResponse(), "status");
  EXPECT_TRUE(client.closedByServer());
  ASSERT_TRUE(waitForReports(1));
  // Comparing the whole list shows that the pipelined ping was not reported, and that the key's
  // value is masked.
  EXPECT_EQ(reported(), std::vector<Reported>{Reported("GET", "/api/v1/status?key=<private>", 403)});
}

TEST_F(LoopbackHostTest, PreflightsEventStreamsAndWebSocketUpgradesAreCheckedToo) {
  APIConfiguration configuration;
  configuration.corsAllowedOrigins = {"*"};
  startServer(configuration);

  expectRefused(exchange("OPTIONS /api/v1/status HTTP/1.1\r\nOrigin: http://evil.example\r\n",
                         "Host: evil.example\r\n"),
                "preflight");
  expectRefused(exchange("GET /api/v1/transcript/stream HTTP/1.1\r\n", "Host: evil.example\r\n"), "event stream");
  expectRefused(exchange("GET /api/v1/ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n",
                         "Host: evil.example:24480\r\n"),
                "upgrade");
  LoopbackWebSocketClient refusedSocket;
  EXPECT_FALSE(refusedSocket.connect(port, "/api/v1/ws", {{"Host", "evil.example"}}));
  // Read before the successful connection below, while a count of zero still shows that no refused
  // client was registered.
  EXPECT_EQ(connectionsOf(server->sseManager()), 0u);
  EXPECT_EQ(connectionsOf(server->webSocketManager()), 0u);

  // Browser pages on other origins that address the server as localhost keep their CORS answers.
  const auto cors = exchange("GET /api/v1/ping HTTP/1.1\r\nOrigin: http://panel.example\r\n", "Host: localhost:1\r\n");
  ASSERT_TRUE(cors);
  EXPECT_EQ(cors->result_int(), 200);
  EXPECT_EQ((*cors)["Access-Control-Allow-Origin"], "*");
  LoopbackWebSocketClient socket;
  EXPECT_TRUE(socket.connect(port, "/api/v1/ws", {{"Host", "localhost"}}));
}

TEST(LoopbackHostCheck, AppliesOnlyToServersBoundToLoopback) {
  // The bind address must be a loopback literal; the name "localhost" does not count here, though
  // it is accepted as a Host.
  for (const std::string host : {"127.0.0.1", "127.0.0.2", "::1"}) EXPECT_TRUE(LoopbackHostCheck::appliesTo(host)) << host;
  for (const std::string host : {"0.0.0.0", "::", "192.168.1.4", "localhost", ""})
    EXPECT_FALSE(LoopbackHostCheck::appliesTo(host)) << host;
}

}  // namespace
}  // namespace quorvel
