/*
 * Holds the API's OpenAPI document against a running server and against rules of its own. One test
 * compares the served bytes with the file and looks for known paths, and another checks operation
 * ids, the optional key and the answer for a full configuration. `operationsOf` turns the document
 * into concrete requests. The last test sends these over loopback in several valid and broken
 * forms, and `describes` tells whether the status that came back is listed for the operation.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/APIServer.h"
#include "ApplicationAPI/RecordingDataSource.h"
#include "support/LoopbackClients.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

using namespace quorvel::test;

TEST(APIDescription, IsServedWithoutAKeyAndDescribesEveryResource) {
  APIConfiguration configuration;
  // Port 0 lets the system choose a free port; `boundPort` gives the real one once the server has
  // started.
  configuration.port = 0;
  // A key is set here but the request below sends none, so the 200 shows that the description is
  // exempt from it.
  configuration.apiKey = "secret";
  configuration.openAPISpecPath = QUORVEL_BIN_DIR "/openapi.yaml";
  APIServer::Options options;
  options.resources = std::make_shared<const APIResources>();
  APIServer server(std::make_shared<RecordingDataSource>(), configuration, {}, options);
  ASSERT_TRUE(server.start());

  const auto response = requestOnce(*server.boundPort(), "GET", "/api/v1/openapi.yaml");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  EXPECT_EQ((*response)[http::field::content_type], "text/yaml; charset=utf-8");
  // Opened as binary, so that line ends are compared exactly as they are stored.
  std::ifstream file(*configuration.openAPISpecPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(response->body(), bytes.str());

  const char* paths[] = {"/status", "/items/reorder", "/channels/{id}/keywords/{keywordId}", "/groups/{id}",
                         "/transcript", "/transcript/stream", "/keywords/{id}", "/automations/{id}/trigger",
                         "/configurations/{id}/export", "/audio/devices/{id}/channels", "/window/flash",
                         "/font/increase", "/scroll/current", "/osc/destinations/{id}", "/midi/send", "/network",
                         "/activity", "/webhooks/{path}"};
  for (const char* path : paths) {
    // The line break, the two spaces and the colon match the path only as a whole key at its own
    // indentation. "/status" is therefore not found inside a longer path or in a description.
    EXPECT_NE(response->body().find("\n  " + std::string(path) + ":\n"), std::string::npos) << path;
  }
}


// One method on one path, ready to be sent. The YAML node is a handle onto the loaded document,
// not a deep copy.
struct Operation {
  std::string method;  // upper case
  std::string target;  // concrete, ids filled in
  YAML::Node description;
};

std::vector<Operation> operationsOf(const YAML::Node& document) {
  std::vector<Operation> operations;
  for (const auto& path : document["paths"]) {
    // A path may name servers of its own, and these take the place of the document's list.
    const auto servers = path.second["servers"] ? path.second["servers"] : document["servers"];
    std::string target = servers[0]["url"].as<std::string>();
    // The path starts with a slash, so one left at the end of the server's URL would give two in a
    // row.
    if (target.ends_with('/')) target.pop_back();
    target += path.first.as<std::string>();
    // Replaces one placeholder per round: in "/channels/{id}" the braces are at 10 and 13, so 4
    // characters become "X1". The loop ends because the replacement has no brace.
    for (std::size_t open; (open = target.find('{')) != std::string::npos;) {
      target.replace(open, target.find('}', open) - open + 1, "X1");
    }
    // Only known methods are looked up, since a path's entry can hold other keys, such as
    // `servers`. `method` is a copy, so it can be put in upper case after the lookup, which needs
    // lower case.
    for (std::string method : {"get", "put", "post", "delete", "patch"}) {
      if (!path.second[method]) continue;
      const auto description = path.second[method];
      // `toupper` is undefined for negative values, hence the unsigned parameter.
      std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
      operations.push_back({method, target, description});
    }
  }
  return operations;
}

// Looks for the exact number as a key, such as "404"; a `default` entry or a range like "4XX" does
// not count.
bool describes(const Operation& operation, unsigned status) {
  return static_cast<bool>(operation.description["responses"][std::to_string(status)]);
}

TEST(APIDescription, ServesGeneratorsUniqueOperationIdsAndAnOptionalKey) {
  const YAML::Node document = YAML::LoadFile(QUORVEL_BIN_DIR "/openapi.yaml");
  std::set<std::string> ids;
  for (const auto& operation : operationsOf(document)) {
    ASSERT_TRUE(operation.description["operationId"]) << operation.method << " " << operation.target;
    // `insert` reports false in `second` when the id is already in the set.
    EXPECT_TRUE(ids.insert(operation.description["operationId"].as<std::string>()).second)
        << "operationId used twice: " << operation.description["operationId"].as<std::string>();
  }
  EXPECT_EQ(ids.size(), operationsOf(document).size());

  // The program runs without a key unless authentication is on.
  const auto security = document["security"];
  ASSERT_TRUE(security.IsSequence());
  bool none = false;
  bool bearer = false;
  for (const auto& requirement : security) {
    // The entries of `security` are alternatives, and an empty one means that no key is needed.
    // The list must therefore hold both `{}` and an entry with `bearer`.
    none = none || (requirement.IsMap() && requirement.size() == 0);
    bearer = bearer || static_cast<bool>(requirement["bearer"]);
  }
  EXPECT_TRUE(none && bearer);

  for (const std::string path : {"/channels", "/groups"}) {
    EXPECT_TRUE(document["paths"][path]["post"]["responses"]["409"]) << "a full configuration on POST " << path;
  }
}

// What any request may be answered, provoked on every operation of a real server: each status
// sent must be one the operation's description lists.
class DescribedStatusesTest : public ::testing::Test {
 protected:
  // The limits are small so that the test can exceed them cheaply: 65 bytes of body against 64, a
  // header of 4096 against 2048, and a third connection against 2. No key is set, so requests are
  // not turned away for lacking one.
  void SetUp() override {
    document = YAML::LoadFile(QUORVEL_BIN_DIR "/openapi.yaml");
    APIConfiguration configuration;
    configuration.port = 0;
    configuration.maxBodyBytes = 64;
    configuration.maxHeaderBytes = 2048;
    configuration.maxConnections = 2;
    configuration.openAPISpecPath = QUORVEL_BIN_DIR "/openapi.yaml";
    APIServer::Options options;
    options.resources = std::make_shared<const APIResources>();
    server = std::make_unique<APIServer>(std::make_shared<RecordingDataSource>(), configuration,
                                         APIRequestCallback{}, options);
    ASSERT_TRUE(server->start());
    port = *server->boundPort();
  }

  // Uses a new connection for each request and closes it on return. 0 is no HTTP status, so it can
  // stand for a failed write or a missing answer.
  unsigned statusOf(const std::string& request) {
    LoopbackHTTPClient client(port);
    if (!client.write(request)) return 0;
    const auto response = client.readResponse();
    return response ? response->result_int() : 0;
  }

  YAML::Node document;
  std::unique_ptr<APIServer> server;
  std::uint16_t port = 0;
};

TEST_F(DescribedStatusesTest, EveryStatusAnOperationIsSentIsDescribed) {
  for (const auto& operation : operationsOf(document)) {
    // `readResponse` expects a complete answer, which an open stream does not give.
    if (operation.target == "/api/v1/transcript/stream") continue;  // answers with a stream
    const std::string line = operation.method + " " + operation.target + " HTTP/1.1\r\n";
    const std::string hostHeader = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Apart from the first, each request has one thing out of order, so the status can be traced
    // to it. The lengths given match the bodies sent: 2 for "{x" and 65 for the long one.
    const struct {
      const char* what;
      std::string request;
    } cases[] = {
        {"as it is", line + hostHeader + "Content-Length: 0\r\n\r\n"},
        {"with an unreadable body", line + hostHeader + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{x"},
        {"from a web page elsewhere", line + hostHeader + "Origin: http://127.0.0.1:1\r\nContent-Length: 0\r\n\r\n"},
        {"through a borrowed name", line + "Host: evil.example\r\nContent-Length: 0\r\n\r\n"},
        {"with a body over the limit", line + hostHeader + "Content-Length: 65\r\n\r\n" + std::string(65, 'x')},
        {"with headers over the limit", line + hostHeader + "X-Padding: " + std::string(4096, 'x') + "\r\n\r\n"},
        {"in another transfer coding", line + hostHeader + "Transfer-Encoding: gzip\r\n\r\n"},
        {"in another HTTP version", operation.method + " " + operation.target + " HTTP/2.0\r\n" + hostHeader + "\r\n"},
    };
    for (const auto& c : cases) {
      const unsigned status = statusOf(c.request);
      // Without a status there is nothing to look up, so the test stops here and names the
      // request.
      ASSERT_NE(status, 0u) << operation.method << " " << operation.target << " " << c.what;
      EXPECT_TRUE(describes(operation, status))
          << operation.method << " " << operation.target << " " << c.what << " is answered " << status
          << ", which its description does not list";
    }
  }

  // Over the connection bound, once the server has seen every connection above end (a loaded
  // machine notices their closes late, and the two held open below would then be the refused ones).
  ASSERT_TRUE(test::waitUntil([&] { return server->connectionCount() == 0; }, std::chrono::seconds(30)));
  LoopbackHTTPClient first(port);
  LoopbackHTTPClient second(port);
  // Reading an answer on each connection proves that the server has accepted it. Under HTTP/1.1
  // both then stay open and fill the limit of 2.
  for (LoopbackHTTPClient* held : {&first, &second}) {
    ASSERT_TRUE(held->write("GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const auto answer = held->readResponse();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->result_int(), 200u);
  }
  const unsigned refused = statusOf("GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(refused, 503u);
  // The refusal comes from the number of connections and not from what was asked, so every
  // operation has to list it, the stream included.
  for (const auto& operation : operationsOf(document)) {
    EXPECT_TRUE(describes(operation, refused)) << operation.method << " " << operation.target;
  }
}

}  // namespace
}  // namespace quorvel
