/*
 * Checks which Host headers the server accepts, its defence against DNS rebinding, where a foreign
 * name is made to resolve to this machine. Requests are written as raw text over real connections,
 * so that missing, doubled and malformed Host lines can be sent as they are. IP addresses,
 * localhost and the machine's own names are answered; other names get a 403 before any handler
 * runs, which the fake data source confirms by its list of webhooks. Two tests use a separate
 * network namespace to reach the server from an address that is not loopback.
 */
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"
#include "support/TestNetworkNamespace.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;

class HostHeaderTest : public ServerFixture {
 protected:
  // One raw request on a fresh connection; `hostLines` are written as they are.
  std::optional<LoopbackResponse> exchange(const std::string& head, const std::string& hostLines) {
    // Each exchange needs its own connection because the server closes it after a refusal. `head`
    // and `hostLines` must each end their lines with CRLF; the one added here is the blank line
    // that ends the headers.
    LoopbackHTTPClient client(port);
    if (!client.write(head + hostLines + "\r\n")) return std::nullopt;
    return client.readResponse();
  }

  static void expectRefused(const std::optional<LoopbackResponse>& response,
                            const std::string& what) {
    // A fatal failure leaves this helper but not the calling test, so a loop over many hosts goes
    // on to the next one. `what` names the case that failed.
    ASSERT_TRUE(response) << what;
    EXPECT_EQ(response->result_int(), 403) << what;
    EXPECT_EQ((*response)[http::field::content_type], "application/json; charset=utf-8") << what;
    // With exceptions off, text that is not JSON gives a discarded value, which the is_object
    // check then catches.
    const auto body = nlohmann::json::parse(response->body(), nullptr, false);
    ASSERT_TRUE(body.is_object()) << what;
    EXPECT_EQ(body["error"]["code"], "FORBIDDEN") << what;
    EXPECT_NE(body["error"]["message"].get<std::string>().find("IP address"), std::string::npos) << what;
    EXPECT_TRUE(body["meta"].contains("timestamp")) << what;
  }
};

std::string hostName() {
  char buffer[256] = {};
  // One byte less than the zeroed buffer is offered, so the text stays terminated even if the name
  // is cut short.
  gethostname(buffer, sizeof buffer - 1);
  return buffer;
}

TEST_F(HostHeaderTest, AnswersRequestsAddressedToAnIPAddressOrThisMachinesOwnNames) {
  startServer();
  const std::string name = hostName();
  ASSERT_FALSE(name.empty());
  const std::string accepted[] = {"localhost",   "LocalHost:24480", "localhost.",   "127.0.0.1",  "127.0.0.1:8",
                                  "127.5.6.7",   "10.0.0.1",        "192.168.1.20:24480", "0.0.0.0", "[::1]",
                                  "[::1]:24480", "[fe80::1]",       name,           name + ":24480", name + ".local",
                                  name.substr(0, name.find('.')) + ".LOCAL:80"};
  // The last name in the list is built from the part before the first dot: a machine called
  // box.lan is tried as box.LOCAL:80. Without a dot, find returns npos and the whole name is used.
  for (const auto& host : accepted) {
    const auto response = exchange("GET /api/v1/ping HTTP/1.1\r\n", "Host: " + host + "\r\n");
    ASSERT_TRUE(response) << host;
    EXPECT_EQ(response->result_int(), 200) << host;
  }

  // Names a page could point at this machine: rebinding is refused however it is dressed.
  const std::string refused[] = {"evil.example",   "evil.example:24480", "localhost.evil.example",
                                 "127.0.0.1.nip.io", name + ".evil.example", "x" + name,
                                 "[::1",           "[nonsense]",         "localhost:http",
                                 "localhost:99999", "",                  "127.1",
                                 "10.0.0.1:",      "local"};
  // Besides foreign names, the list holds near misses: a short form of an address (127.1), a port
  // out of range (99999), an empty port, a bracket left open, and the own name with a letter put
  // in front.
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
  // HTTP/1.0 does not require a Host header, so its absence is no ground for refusal there.
  const auto http10 = exchange("GET /api/v1/ping HTTP/1.0\r\n", "");
  ASSERT_TRUE(http10);
  EXPECT_EQ(http10->result_int(), 200);
}

// Bound to every interface as the application binds it, the server answers a client on
// another address of this machine, one that is not loopback.
TEST_F(HostHeaderTest, AClientOnAnotherAddressReachesAServerBoundToAllInterfaces) {
  TestNetworkNamespace network;
  // Where the system cannot supply the second address the test is skipped, not failed, and the
  // reason is printed.
  if (!network.available()) GTEST_SKIP() << "No second address for this test: " << network.problem();
  APIConfiguration configuration;
  configuration.host = "0.0.0.0";
  startServer(configuration);

  const std::string byAddress = network.exchange(
      port, "GET /api/v1/ping HTTP/1.1\r\nHost: " + network.hostAddress() + ":" + std::to_string(port) +
                "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(byAddress.starts_with("HTTP/1.1 200 ")) << byAddress;
  EXPECT_NE(byAddress.find("\"pong\":true"), std::string::npos) << byAddress;

  const std::string byName = network.exchange(
      port, "POST /api/v1/webhooks/door HTTP/1.1\r\nHost: " + hostName() +
                ".local\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(byName.starts_with("HTTP/1.1 200 ")) << byName;
  // One stored webhook shows that the request by name really ran, and sets the count that the
  // refused request below must leave unchanged.
  EXPECT_EQ(data->webhooks().size(), 1u);

  // No "Connection: close" is sent here, since a refusal closes the connection by itself.
  const std::string rebound = network.exchange(
      port, "POST /api/v1/webhooks/door HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(rebound.starts_with("HTTP/1.1 403 ")) << rebound;
  EXPECT_EQ(data->webhooks().size(), 1u);
}

// The same server on loopback is not reachable from there.
TEST_F(HostHeaderTest, AServerBoundToLoopbackIsNotReachableFromAnotherAddress) {
  TestNetworkNamespace network;
  if (!network.available()) GTEST_SKIP() << "No second address for this test: " << network.problem();
  startServer();
  EXPECT_EQ(network.exchange(port, "GET /api/v1/ping HTTP/1.1\r\nHost: localhost\r\n\r\n"), "");
}

TEST_F(HostHeaderTest, RefusedRequestsAreReportedAndCloseTheConnection) {
  startServer();
  LoopbackHTTPClient client(port);
  // Both requests go out in one write. The second would be accepted on its own, so it shows that
  // nothing after a refused request is served.
  ASSERT_TRUE(client.write("GET /api/v1/status?key=s3cret HTTP/1.1\r\nHost: evil.example\r\n\r\n"
                           "GET /api/v1/ping HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  expectRefused(client.readResponse(), "status");
  EXPECT_TRUE(client.closedByServer());
  // The report may arrive after the client has its answer, so it is waited for before the list is
  // compared.
  ASSERT_TRUE(waitForReports(1));
  // Comparing the whole list also proves that the second request was not reported. The value of
  // the key must appear masked.
  EXPECT_EQ(reported(), std::vector<Reported>{Reported("GET", "/api/v1/status?key=<private>", 403)});
}

TEST_F(HostHeaderTest, PreflightsEventStreamsAndWebSocketUpgradesAreCheckedToo) {
  APIConfiguration configuration;
  // Every origin is allowed, so the refusals below come from the Host check and not from CORS.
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
  // Neither manager may hold a connection, which shows the refusals came before any stream or
  // socket was registered.
  EXPECT_EQ(connectionsOf(server->sseManager()), 0u);
  EXPECT_EQ(connectionsOf(server->webSocketManager()), 0u);

  // The API's own pages, reached as localhost, keep their CORS answers.
  const auto cors = exchange("GET /api/v1/ping HTTP/1.1\r\nOrigin: http://localhost:1\r\n", "Host: localhost:1\r\n");
  ASSERT_TRUE(cors);
  EXPECT_EQ(cors->result_int(), 200);
  EXPECT_EQ((*cors)["Access-Control-Allow-Origin"], "*");
  LoopbackWebSocketClient socket;
  EXPECT_TRUE(socket.connect(port, "/api/v1/ws", {{"Host", "localhost"}}));
}

}  // namespace
}  // namespace quorvel
