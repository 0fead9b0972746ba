/*
 * Checks which web pages may use a server that has no API key: only the page whose origin matches
 * the scheme, host and port the request was sent to. A table tests the comparison directly, and
 * the server cases send real requests with chosen Host and Origin headers. The broad case takes
 * its operations from the API description, crosses them with `origins()`, and counts the refusals
 * so that it can wait for as many reports. The last case sets a key and shows that foreign origins
 * then get CORS answers while the key decides.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/OriginCheck.h"
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>

namespace quorvel {
namespace {

using namespace quorvel::test;

TEST(OriginCheck, OnlyTheOriginTheServerIsReachedAtIsItsOwn) {
  const struct {
    bool secure;
    const char* host;
    const char* origin;
    bool own;
  } cases[] = {
      {false, "127.0.0.1:24480", "http://127.0.0.1:24480", true},
      {false, "127.0.0.1:24480", "HTTP://127.0.0.1:24480", true},
      {false, "localhost:24480", "http://LocalHost:24480", true},
      {false, "localhost.:24480", "http://localhost:24480", true},
      {false, "[::1]:24480", "http://[0:0::1]:24480", true},
      {false, "192.168.1.20", "http://192.168.1.20:80", true},
      {false, "192.168.1.20:80", "http://192.168.1.20", true},
      {true, "127.0.0.1:8443", "https://127.0.0.1:8443", true},
      {true, "127.0.0.1", "https://127.0.0.1:443", true},
      // Another port, host or scheme of this same machine is another page.
      {false, "127.0.0.1:24480", "http://127.0.0.1:3000", false},
      {false, "127.0.0.1:24480", "http://localhost:3000", false},
      {false, "127.0.0.1:24480", "http://localhost:24480", false},
      {false, "127.0.0.1:24480", "http://127.0.0.2:24480", false},
      {false, "127.0.0.1:24480", "https://127.0.0.1:24480", false},
      {true, "127.0.0.1:8443", "http://127.0.0.1:8443", false},
      {false, "127.0.0.1:24480", "http://127.0.0.1", false},
      {false, "[::1]:24480", "http://[::2]:24480", false},
      {false, "[::1]:24480", "http://::1:24480", false},
      {false, "127.0.0.1:24480", "http://evil.example:24480", false},
      // Not an origin of a page at all.
      {false, "127.0.0.1:24480", "null", false},
      {false, "127.0.0.1:24480", "file://", false},
      {false, "127.0.0.1:24480", "ws://127.0.0.1:24480", false},
      {false, "127.0.0.1:24480", "http://", false},
      {false, "127.0.0.1:24480", "http://127.0.0.1:24480/path", false},
      {false, "127.0.0.1:24480", "http://user@127.0.0.1:24480", false},
      {false, "127.0.0.1:24480", "http://127.0.0.1:x", false},
      {false, "[::1]:24480", "http://[::1:24480", false},
      {false, "127.0.0.1:24480", "", false},
      {false, "", "http://127.0.0.1", false},  // HTTP/1.0 without Host names no origin of its own
  };
  for (const auto& c : cases) {
    // `isOwn` takes the origin first and the host second, the reverse of the table's columns.
    EXPECT_EQ(OriginCheck(c.secure).isOwn(c.origin, c.host), c.own) << c.origin << " reaching " << c.host;
  }
}

// Every operation the description lists, as a method and a concrete target.
std::vector<std::pair<std::string, std::string>> describedOperations() {
  const YAML::Node document = YAML::LoadFile(QUORVEL_BIN_DIR "/openapi.yaml");
  std::vector<std::pair<std::string, std::string>> operations;
  for (const auto& path : document["paths"]) {
    // A path's own `servers` list takes the place of the document's, and only its first entry is
    // used.
    const auto servers = path.second["servers"] ? path.second["servers"] : document["servers"];
    std::string prefix = servers[0]["url"].as<std::string>();
    // Avoids a double slash when the two parts are joined: "/api/v1/" and "/status" give
    // "/api/v1/status".
    if (prefix.ends_with('/')) prefix.pop_back();
    std::string target = prefix + path.first.as<std::string>();
    // Each pass replaces one placeholder, so "/a/{id}/b/{key}" becomes "/a/X1/b/{key}" and then
    // "/a/X1/b/X1". The loop ends because "X1" contains no brace.
    for (std::size_t open; (open = target.find('{')) != std::string::npos;) {
      target.replace(open, target.find('}', open) - open + 1, "X1");
    }
    for (const char* method : {"get", "put", "post", "delete", "patch"}) {
      std::string upper = method;
      // The lambda takes unsigned char because toupper is undefined for negative char values.
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      if (path.second[method]) operations.emplace_back(upper, target);
    }
  }
  return operations;
}

class OriginCheckServerTest : public ServerFixture {
 protected:
  // The server as a page would reach it.
  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port); }

  std::optional<LoopbackResponse> exchange(const std::string& method, const std::string& target,
                                           const std::optional<std::string>& origin,
                                           const std::string& extra = {}) {
    LoopbackHTTPClient client(port);
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + extra;
    // No value sends no Origin header at all, which is a different case from sending the text
    // "null".
    if (origin) head += "Origin: " + *origin + "\r\n";
    // An explicit zero length tells the server that the request is complete without a body.
    if (method == "POST" || method == "PUT" || method == "PATCH") head += "Content-Length: 0\r\n";
    if (!client.write(head + "\r\n")) return std::nullopt;
    return client.readResponse();
  }

  // `allowOrigin`: the Access-Control-Allow-Origin expected, empty for none.
  void expectServed(const std::string& head, unsigned status, const std::string& allowOrigin) {
    LoopbackHTTPClient client(port);
    // `head` holds the request line and its headers, each ended by CRLF; Host and the closing
    // blank line are added here.
    ASSERT_TRUE(client.write(head + "Host: " + hostHeader() + "\r\n\r\n"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response) << head;
    EXPECT_EQ(response->result_int(), status) << head;
    EXPECT_EQ((*response)["Access-Control-Allow-Origin"], allowOrigin) << head;
  }

  // Looks for the wording of this one refusal as well as 403 and FORBIDDEN, so a 403 given for
  // another reason does not count. The is_object() test comes before the lookups, since the body
  // may be anything.
  static bool isRefusal(const LoopbackResponse& response) {
    const auto body = nlohmann::json::parse(response.body(), nullptr, false);
    return response.result_int() == 403 && body.is_object() && body["error"]["code"] == "FORBIDDEN" &&
           body["error"]["message"].get<std::string>().find("turn on authentication") != std::string::npos;
  }

  static void expectRefused(const std::optional<LoopbackResponse>& response, const std::string& what) {
    ASSERT_TRUE(response) << what;
    EXPECT_TRUE(isRefusal(*response)) << what << ": " << response->result_int() << " " << response->body();
    // Without these headers a browser will not let a foreign page read the answer, even where the
    // configuration allows "*".
    for (const auto& [name, value] : response->headers) {
      EXPECT_FALSE(name.starts_with("Access-Control-")) << what << ": " << name;
    }
  }

  // Origins of pages, each with whether the server reached at hostHeader() serves it.
  std::vector<std::pair<std::optional<std::string>, bool>> origins() const {
    const std::string p = std::to_string(port);
    // The next port up, for example 24481 for 24480; 65535 has no next port, so 1 is used.
    const std::string other = std::to_string(port == 65535 ? 1 : port + 1);
    // Most refused entries differ from the server's own origin in a single part, so each tests the
    // port, the host or the scheme by itself.
    return {
        {std::nullopt, true},  // no page: a script or a controller
        {"http://127.0.0.1:" + p, true},
        {"http://127.0.0.1:" + other, false},
        {"http://localhost:" + other, false},
        {"http://localhost:" + p, false},
        {"http://127.0.0.2:" + p, false},
        {"https://127.0.0.1:" + p, false},
        {"http://evil.example", false},
        {"null", false},
    };
  }
};

TEST_F(OriginCheckServerTest, WithoutAKeyEveryRouteRefusesEveryPageButTheAPIsOwn) {
  APIConfiguration configuration;
  // Even a wildcard CORS list must not let a foreign page in while no key is set.
  configuration.corsAllowedOrigins = {"*"};
  APIServer::Options options;
  options.resources = std::make_shared<const APIResources>();
  startServer(configuration, options);
  const auto operations = describedOperations();
  // Guards against passing for nothing: with an empty or badly read description the loops below
  // would test little.
  ASSERT_GT(operations.size(), 60u);

  // Counts every refusal provoked below, whichever way it was sent, for the comparison with the
  // reports at the end.
  std::size_t refused = 0;
  for (const auto& [origin, own] : origins()) {
    const std::string who = origin.value_or("no Origin");
    for (const auto& [method, target] : operations) {
      if (target == "/api/v1/transcript/stream") continue;  // below: it answers with a stream
      const auto response = exchange(method, target, origin);
      ASSERT_TRUE(response) << method << " " << target << " from " << who;
      if (own) {
        // Only the absence of this refusal is checked. The made-up id X1 or the empty body may
        // still earn an error from the operation itself.
        EXPECT_FALSE(isRefusal(*response)) << method << " " << target << " from " << who;
      } else {
        expectRefused(response, method + " " + target + " from " + who);
        ++refused;
      }
    }
    if (!own) {
      expectRefused(exchange("OPTIONS", "/api/v1/automations", origin, "Access-Control-Request-Method: POST\r\n"),
                    "preflight from " + who);
      ++refused;
    }

    // The event stream: its head or the refusal.
    LoopbackHTTPClient stream(port);
    std::string head = "GET /api/v1/transcript/stream HTTP/1.1\r\nHost: " + hostHeader() + "\r\n";
    if (origin) head += "Origin: " + *origin + "\r\n";
    ASSERT_TRUE(stream.write(head + "\r\n"));
    if (own) {
      // Reads just the head, because an accepted stream stays open and has no end to wait for.
      const auto streamHead = stream.readUntil("\r\n\r\n");
      ASSERT_TRUE(streamHead) << who;
      EXPECT_TRUE(streamHead->starts_with("HTTP/1.1 200")) << who << ": " << *streamHead;
    } else {
      expectRefused(stream.readResponse(), "event stream from " + who);
      ++refused;
    }

    // The WebSocket.
    HeaderList headers{{"Host", hostHeader()}};
    if (origin) headers.emplace_back("Origin", *origin);
    LoopbackWebSocketClient socket;
    // The handshake must succeed exactly when the origin is served.
    EXPECT_EQ(socket.connect(port, "/api/v1/ws", headers), own) << who;
    if (!own) ++refused;
  }

  // The WebSocket refusal is the same answer as every other.
  LoopbackHTTPClient upgrade(port);
  ASSERT_TRUE(upgrade.write("GET /api/v1/ws HTTP/1.1\r\nHost: " + hostHeader() +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://127.0.0.1:1\r\n\r\n"));
  expectRefused(upgrade.readResponse(), "upgrade");
  ++refused;
  // Reports can arrive after their answers, so this polls. It asks for at least `refused` entries,
  // as requests that were let through could also have ended in a 403.
  ASSERT_TRUE(waitUntil([&] {
    const auto all = reported();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const Reported& r) {
             return std::get<2>(r) == 403;
           })) >= refused;
  }));
}

TEST_F(OriginCheckServerTest, ThePageOfTheNameTheServerIsReachedByIsItsOwn) {
  startServer();
  const std::string p = std::to_string(port);
  LoopbackHTTPClient client(port);
  ASSERT_TRUE(client.write("GET /api/v1/status HTTP/1.1\r\nHost: localhost:" + p + "\r\nOrigin: http://localhost:" +
                           p + "\r\n\r\n"));
  const auto response = client.readResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  ASSERT_TRUE(client.write("GET /api/v1/status HTTP/1.1\r\nHost: localhost:" + p + "\r\nOrigin: http://127.0.0.1:" +
                           p + "\r\n\r\n"));
  expectRefused(client.readResponse(), "another name of this machine");
}

TEST_F(OriginCheckServerTest, WithAKeyEveryOriginGetsItsCORSAnswerAndTheKeyDecides) {
  APIConfiguration configuration;
  configuration.apiKey = "k3y";
  configuration.corsAllowedOrigins = {"*"};
  startServer(configuration);
  const std::string page = "Origin: http://panel.example\r\n";
  // The preflight passes without the key, since browsers do not send credentials with it. The 401
  // keeps its CORS header, so the page can read why it was turned away.
  expectServed("OPTIONS /api/v1/status HTTP/1.1\r\n" + page, 204, "*");
  expectServed("GET /api/v1/status HTTP/1.1\r\nAuthorization: Bearer k3y\r\n" + page, 200, "*");
  expectServed("GET /api/v1/status HTTP/1.1\r\n" + page, 401, "*");
}

}  // namespace
}  // namespace quorvel
