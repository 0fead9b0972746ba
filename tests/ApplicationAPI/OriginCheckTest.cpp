#include "ApplicationAPI/OriginCheck.h"
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;

TEST(OriginCheck, OnlyPagesOfThisMachineAreItsOwn) {
  const OriginCheck check({"studio-mac", "studio-mac.local"}, [] {
    return std::vector<std::string>{"127.0.0.1", "192.168.1.20", "fe80::1%eth0", "2001:db8::7"};
  });
  const struct {
    const char* origin;
    bool own;
  } cases[] = {
      {"http://127.0.0.1:24480", true},
      {"http://127.4.5.6", true},
      {"https://[::1]:8443", true},
      {"http://[::ffff:127.0.0.1]", true},
      {"http://localhost:3000", true},
      {"http://LOCALHOST", true},
      {"http://panel.localhost:8080", true},
      {"http://studio-mac.local", true},
      {"http://Studio-Mac:80", true},
      {"http://studio-mac.local.", true},
      {"http://192.168.1.20:24480", true},
      {"http://[2001:db8::7]", true},
      {"http://evil.example", false},
      {"https://evil.example:24480", false},
      {"http://192.168.1.21", false},
      {"http://studio-mac.evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://127.1", false},  // a name to a browser, and not ours
      {"null", false},          // a file or a sandboxed frame
      {"file://", false},
      {"ftp://127.0.0.1", false},
      {"http://", false},
      {"http://127.0.0.1:99999", false},
      {"http://127.0.0.1:x", false},
      {"http://127.0.0.1/path", false},
      {"http://user@127.0.0.1", false},
      {"http://[::1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check.isOwn(c.origin), c.own) << c.origin;
}

class OriginCheckServerTest : public ServerFixture {
 protected:
  std::optional<LoopbackResponse> exchange(const std::string& head) {
    LoopbackHTTPClient client(port);
    if (!client.write(head + "Host: 127.0.0.1\r\n\r\n")) return std::nullopt;
    return client.readResponse();
  }

  // `allowOrigin`: the Access-Control-Allow-Origin expected, empty for none.
  void expectServed(const std::string& head, unsigned status, const std::string& allowOrigin) {
    const auto response = exchange(head);
    ASSERT_TRUE(response) << head;
    EXPECT_EQ(response->result_int(), status) << head;
    EXPECT_EQ((*response)["Access-Control-Allow-Origin"], allowOrigin) << head;
  }

  static void expectRefused(const std::optional<LoopbackResponse>& response, const std::string& what) {
    ASSERT_TRUE(response) << what;
    EXPECT_EQ(response->result_int(), 403) << what;
    const auto body = nlohmann::json::parse(response->body(), nullptr, false);
    ASSERT_TRUE(body.is_object()) << what;
    EXPECT_EQ(body["error"]["code"], "FORBIDDEN") << what;
    EXPECT_NE(body["error"]["message"].get<std::string>().find("turn on authentication"), std::string::npos) << what;
    for (const auto& [name, value] : response->headers) {
      EXPECT_FALSE(name.starts_with("Access-Control-")) << what << ": " << name;
    }
  }
};

TEST_F(OriginCheckServerTest, WithoutAKeyPagesOfOtherOriginsAreRefusedEverywhere) {
  APIConfiguration configuration;
  configuration.corsAllowedOrigins = {"*"};
  startServer(configuration);
  const std::string foreign = "Origin: http://evil.example\r\n";

  expectRefused(exchange("GET /api/v1/status HTTP/1.1\r\n" + foreign), "read");
  expectRefused(exchange("OPTIONS /api/v1/automations HTTP/1.1\r\n" + foreign +
                         "Access-Control-Request-Method: POST\r\n"),
                "preflight");
  expectRefused(exchange("POST /api/v1/webhooks/door HTTP/1.1\r\nContent-Length: 0\r\n" + foreign), "write");
  expectRefused(exchange("GET /api/v1/transcript/stream HTTP/1.1\r\n" + foreign), "event stream");
  expectRefused(exchange("GET /api/v1/ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                         foreign),
                "upgrade");
  expectRefused(exchange("GET /api/v1/ping HTTP/1.1\r\nOrigin: null\r\n"), "a page from a file");
  EXPECT_TRUE(data->webhooks().empty());
  EXPECT_EQ(connectionsOf(server->sseManager()), 0u);
  EXPECT_EQ(connectionsOf(server->webSocketManager()), 0u);
  ASSERT_TRUE(waitForReports(6));
  EXPECT_EQ(reported().front(), Reported("GET", "/api/v1/status", 403));

  // A page this machine serves keeps its CORS answer; a client without Origin is no page.
  expectServed("GET /api/v1/status HTTP/1.1\r\nOrigin: http://localhost:3000\r\n", 200, "*");
  expectServed("GET /api/v1/status HTTP/1.1\r\n", 200, "");
  LoopbackWebSocketClient socket;
  EXPECT_TRUE(socket.connect(port, "/api/v1/ws", {{"Origin", "http://127.0.0.1:" + std::to_string(port)}}));
}

TEST_F(OriginCheckServerTest, WithAKeyEveryOriginGetsItsCORSAnswerAndTheKeyDecides) {
  APIConfiguration configuration;
  configuration.apiKey = "k3y";
  configuration.corsAllowedOrigins = {"*"};
  startServer(configuration);
  const std::string page = "Origin: http://panel.example\r\n";
  expectServed("OPTIONS /api/v1/status HTTP/1.1\r\n" + page, 204, "*");
  expectServed("GET /api/v1/status HTTP/1.1\r\nAuthorization: Bearer k3y\r\n" + page, 200, "*");
  expectServed("GET /api/v1/status HTTP/1.1\r\n" + page, 401, "*");
}

}  // namespace
}  // namespace quorvel
