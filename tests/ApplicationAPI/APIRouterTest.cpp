/*
 * Drives APIRouter entirely in memory: requests are built by hand, passed to route(), and the
 * answers are checked by status, headers and parsed JSON body. A FakeDataSource plays the
 * application behind the router and records webhook calls, so tests can compare what the client
 * gets with what was handed on. Table-driven loops print the target or header of a failing row,
 * because one assertion there serves many requests. Query parsing, log redaction and CORS headers
 * are checked by calling the router's functions directly.
 */
#include "ApplicationAPI/APIRouter.h"
#include "ApplicationAPI/APIStatusDocument.h"

#include "ApplicationAPI/FakeDataSource.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::FakeDataSource;

// Returns the response by value once route() has called back. The callback captures a local by
// reference, so the answer has to arrive before route() returns; one that came later would write
// to a dead stack slot. The default body is a present but empty string, not nullopt.
HTTPResponse routeNow(const APIRouter& router, const std::string& method, const std::string& target,
                      HTTPHeaders headers = {}, std::optional<std::string> body = std::string()) {
  std::optional<HTTPResponse> answer;
  router.route(APIRequest{method, target, std::move(headers), std::move(body)},
               [&](HTTPResponse response) { answer = std::move(response); });
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the caller goes on with a default response.
  EXPECT_TRUE(answer) << method << " " << target << " was not answered";
  return answer.value_or(HTTPResponse{});
}

// A missing body becomes JSON null, while text that is not JSON makes parse throw and so fails the
// test.
nlohmann::json bodyOf(const HTTPResponse& r) { return r.body ? nlohmann::json::parse(*r.body) : nlohmann::json(); }

// Tests that pass a plain APIConfiguration send no Authorization header and still expect 200, so
// the key check applies only once a key is set here.
APIConfiguration withKey(std::optional<std::string> key) {
  APIConfiguration c;
  c.apiKey = std::move(key);
  return c;
}

TEST(APIRouter, ParsesQueriesAsTheClientWroteThem) {
  struct Case {
    const char* target;
    const char* path;
    APIQuery query;
  };
  // Values are percent-decoded but names are not, hence "%41" stays. An escape that is malformed
  // (%zz) or decodes to invalid UTF-8 (%ff) leaves the value as written, and a plus stays a plus.
  // Later duplicates win. In the long row, "a==b" first sets a to "=b"; "=a=b" then loses its
  // leading equals sign and sets a to "b"; "k=" gives an empty value; the empty piece and "==" add
  // nothing.
  const Case cases[] = {
      {"/a?a=1&a=2", "/a", {{"a", "2"}}},
      {"/a?flag", "/a", {{"flag", ""}}},
      {"/a?=v", "/a", {{"v", ""}}},
      {"/a?x=%20y", "/a", {{"x", " y"}}},
      {"/a?x=%zz", "/a", {{"x", "%zz"}}},
      {"/a?x=%ff", "/a", {{"x", "%ff"}}},
      {"/a?%41=1", "/a", {{"%41", "1"}}},
      {"/a?q=a+b", "/a", {{"q", "a+b"}}},
      {"/a?a==b&=a=b&k=&&==", "/a", {{"a", "b"}, {"k", ""}}},
      {"/a?c=%C3%A9", "/a", {{"c", "\xC3\xA9"}}},
      {"/a", "/a", {}},
      {"???", "", {}},
  };
  for (const auto& c : cases) {
    const auto [path, query] = APIRouter::parseQuery(c.target);
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query, c.query) << c.target;
  }
  // Checked alone because in the long row above a later piece overwrites this value. Only the
  // first equals sign after the name separates, so the second belongs to the value.
  EXPECT_EQ(APIRouter::parseQuery("/a?a==b").second.at("a"), "=b");
}

TEST(APIRouter, RedactsKeysFromTargetsForLogs) {
  // The whole name has to match, so "monkey" is left alone, and a bare "key" has no value to hide.
  // Neighbouring parameters keep their text and order.
  const std::pair<const char*, const char*> cases[] = {
      {"/api/v1/ws?key=s3cret", "/api/v1/ws?key=<private>"},
      {"/a?x=1&key=s3cret&y=2", "/a?x=1&key=<private>&y=2"},
      {"/a?monkey=1&key", "/a?monkey=1&key"},
      {"/a", "/a"},
  };
  for (const auto& [target, logged] : cases) EXPECT_EQ(APIRouter::redactedTarget(target), logged) << target;
}

TEST(APIRouter, AnswersPathsMethodsAndResources) {
  // No key is configured, so the statuses below come from routing alone. The rows share this
  // router and its data source.
  const APIRouter router(std::make_shared<FakeDataSource>(), APIConfiguration{});
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* code;  // empty: success
    const char* message;
  };
  // Whether a wrong method gives 405 or 404 depends on the resource: PATCH on a group is 405, PUT
  // on a transcript entry is 404. Empty segments are dropped, so "//docs/" equals "/docs". Extra
  // segments are accepted after status but not after a group. GET on transcript/clear treats
  // "clear" as an entry id, which the message shows.
  const Case cases[] = {
      {"GET", "/", 200, "", ""},
      {"GET", "/docs", 200, "", ""},
      {"GET", "//docs/", 200, "", ""},
      {"POST", "/docs", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"GET", "/docs/x", 404, "NOT_FOUND", "Unknown path: /docs/x"},
      {"GET", "/api/v1", 404, "NOT_FOUND", "Unknown path: /api/v1"},
      {"GET", "/api/v2/status", 404, "NOT_FOUND", "Unknown path: /api/v2/status"},
      {"GET", "/api/v1/openapi.yaml", 500, "INTERNAL_ERROR", "OpenAPI spec not found"},
      {"PUT", "/api/v1/openapi.yaml", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"GET", "/api/v1/ping", 200, "", ""},
      {"POST", "/api/v1/ping", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"GET", "/api/v1/status/anything", 200, "", ""},
      {"GET", "/api/v1/unknown", 404, "NOT_FOUND", "Unknown resource: unknown"},
      {"GET", "/api/v1/groups", 200, "", ""},
      {"GET", "/api/v1/groups/G1", 200, "", ""},
      {"GET", "/api/v1/groups/nope", 404, "NOT_FOUND", "Group 'nope' not found"},
      {"PATCH", "/api/v1/groups/x", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"GET", "/api/v1/groups/x/y", 404, "NOT_FOUND", "Resource not found"},
      {"GET", "/api/v1/keywords/K1", 200, "", ""},
      {"GET", "/api/v1/keywords/K2", 404, "NOT_FOUND", "Keyword 'K2' not found"},
      {"GET", "/api/v1/transcript/E1", 200, "", ""},
      {"GET", "/api/v1/transcript/clear", 404, "NOT_FOUND", "Transcript entry 'clear' not found"},
      {"POST", "/api/v1/transcript/stream", 404, "NOT_FOUND", "Resource not found"},
      {"PUT", "/api/v1/transcript/x", 404, "NOT_FOUND", "Resource not found"},
      {"DELETE", "/api/v1/transcript", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"GET", "/api/v1/midi", 200, "", ""},
      {"GET", "/api/v1/midi/devices", 200, "", ""},
      {"POST", "/api/v1/midi", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"PUT", "/api/v1/midi", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"DELETE", "/api/v1/midi", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"DELETE", "/api/v1/midi/devices", 404, "NOT_FOUND", "Resource not found"},
      {"POST", "/api/v1/midi/devices", 404, "NOT_FOUND", "Resource not found"},
      {"GET", "/api/v1/midi/send", 404, "NOT_FOUND", "Resource not found"},
      {"PUT", "/api/v1/midi/send", 404, "NOT_FOUND", "Resource not found"},
      {"GET", "/api/v1/midi/other", 404, "NOT_FOUND", "Resource not found"},
      {"POST", "/api/v1/webhooks", 404, "NOT_FOUND", "Webhook path required"},
      {"GET", "/api/v1/webhooks/a", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"POST", "/api/v1/webhooks/missing", 404, "NOT_FOUND", "No automation here"},
      {"POST", "/api/v1/audio", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      {"DELETE", "/api/v1/activity", 405, "METHOD_NOT_ALLOWED", "Method not allowed"},
      // Served by the REST resources, which answer 501 until they are attached.
      {"GET", "/api/v1/channels", 501, "NOT_IMPLEMENTED", "This operation is not yet available"},
      {"POST", "/api/v1/groups", 501, "NOT_IMPLEMENTED", "This operation is not yet available"},
  };
  for (const auto& c : cases) {
    const auto response = routeNow(router, c.method, c.target);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
    // Success rows skip the body check, since "/" answers with HTML, which bodyOf could not parse.
    if (*c.code) {
      const auto body = bodyOf(response);
      EXPECT_EQ(body["error"]["code"], c.code) << c.method << " " << c.target;
      EXPECT_EQ(body["error"]["message"], c.message) << c.method << " " << c.target;
    }
  }
  EXPECT_EQ(bodyOf(routeNow(router, "GET", "/api/v1/ping"))["data"], nlohmann::json({{"pong", true}}));
  EXPECT_EQ(bodyOf(routeNow(router, "GET", "/api/v1/groups/G1"))["data"]["name"], "Group G1");
  EXPECT_TRUE(routeNow(router, "GET", "/api/v1/transcript/stream").isStreamingResponse);
  EXPECT_EQ(routeNow(router, "GET", "/").headers.first("Content-Type"), "text/html; charset=utf-8");
}

// Status as the application publishes it; asking the main thread would never be answered.
class PublishingDataSource : public FakeDataSource {
 public:
  // With replies held, a router that asked for the status instead of reading the published
  // document would leave routeNow without an answer.
  PublishingDataSource() { holdStatusReplies(); }
  std::shared_ptr<const APIStatusDocument> publishedStatus() const override { return document; }
  // Values are matched by position; the test below reads "2.0" back as version and 4 as
  // channelCount.
  std::shared_ptr<const APIStatusDocument> document = std::make_shared<const APIStatusDocument>(
      APIStatus{"2.0", "Linux", "Main", 4, 0, std::nullopt, std::nullopt, 0}, APIStatusDocument::Clock::now());
};

TEST(APIRouter, PublishedStatusIsAnsweredAtOnceBehindTheSameKeyAndMethodChecks) {
  auto data = std::make_shared<PublishingDataSource>();
  const APIRouter router(data, withKey("s3cret"));
  const auto answered = routeNow(router, "GET", "/api/v1/status", {{"Authorization", "Bearer s3cret"}});
  EXPECT_EQ(answered.status, 200);
  const auto body = bodyOf(answered);
  EXPECT_EQ(body["data"]["version"], "2.0");
  EXPECT_EQ(body["data"]["channelCount"], 4);
  // Uptime depends on the clock at the time of the call, so only its lower bound can be tested.
  EXPECT_GE(body["data"]["uptime"].get<double>(), 0.0);
  // Zero held replies shows that the data source was not asked at all, not merely that an answer
  // came.
  EXPECT_EQ(data->heldStatusReplies(), 0u);

  EXPECT_EQ(routeNow(router, "GET", "/api/v1/status").status, 401);
  EXPECT_EQ(routeNow(router, "DELETE", "/api/v1/status", {{"Authorization", "Bearer s3cret"}}).status, 405);
}

TEST(APIRouter, WebhookGetsItsPathBodyMethodAndQuery) {
  auto data = std::make_shared<FakeDataSource>();
  const APIRouter router(data, APIConfiguration{});
  // The doubled and trailing slashes vanish from the path handed on, leaving "a/b", and the query
  // travels separately. The byte FF is not valid UTF-8, so it reaches the hook as U+FFFD, encoded
  // EF BF BD.
  const auto response = routeNow(router, "POST", "/api/v1/webhooks//a/b/?x=1", {}, std::string("hi \xFF"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(bodyOf(response)["data"], nlohmann::json({{"triggered", true}}));
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it is
  // empty.
  ASSERT_EQ(data->webhooks().size(), 1u);
  const auto hook = data->webhooks()[0];
  EXPECT_EQ(hook.path, "a/b");
  EXPECT_EQ(hook.body, "hi \xEF\xBF\xBD");
  EXPECT_EQ(hook.method, "POST");
  EXPECT_EQ(hook.query, (APIQuery{{"x", "1"}}));
}

// Clients escape what a path cannot hold: each segment is decoded on its own before the path
// is handed on, so an escaped slash never splits a segment and a broken escape is refused.
TEST(APIRouter, WebhookPathsAreDecodedSegmentBySegment) {
  struct Case {
    const char* target;
    int status;
    const char* handedPath;  // none when the data source is not asked
  };
  // Decoding happens once: "%252F" becomes "%2F" and stays so. The two spellings of ü, one code
  // point or u plus a combining mark, are passed on as sent, without normalising. A truncated
  // escape and a byte that is not UTF-8 both give 400.
  const Case cases[] = {
      {"/api/v1/webhooks/door%20bell", 200, "door bell"},
      {"/api/v1/webhooks/t%C3%BCr/tu%CC%88r", 200, "t\xC3\xBCr/tu\xCC\x88r"},
      {"/api/v1/webhooks/a%252Fb", 200, "a%2Fb"},
      {"/api/v1/webhooks/a%2Fb", 404, nullptr},
      {"/api/v1/webhooks/door%2", 400, nullptr},
      {"/api/v1/webhooks/%FF", 400, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh data source per row keeps the recorded calls of one row out of the next row's count.
    auto data = std::make_shared<FakeDataSource>();
    const APIRouter router(data, APIConfiguration{});
    EXPECT_EQ(routeNow(router, "POST", c.target).status, c.status) << c.target;
    if (c.handedPath) {
      ASSERT_EQ(data->webhooks().size(), 1u) << c.target;
      EXPECT_EQ(data->webhooks()[0].path, c.handedPath) << c.target;
    } else {
      EXPECT_TRUE(data->webhooks().empty()) << c.target;
    }
  }
}

TEST(APIRouter, KeyIsRequiredExceptForPingDocsAndDescription) {
  const APIRouter router(std::make_shared<FakeDataSource>(), withKey("s3cret"));
  for (const char* open : {"/api/v1/ping", "/", "/docs"}) {
    EXPECT_EQ(routeNow(router, "GET", open).status, 200) << open;
  }
  // The 500 is the same answer as without a key configured, which shows that the request got past
  // the key check.
  EXPECT_EQ(routeNow(router, "GET", "/api/v1/openapi.yaml").status, 500);

  const auto missing = routeNow(router, "GET", "/api/v1/status");
  EXPECT_EQ(missing.status, 401);
  EXPECT_EQ(bodyOf(missing)["error"]["message"],
            "Authentication required. Provide an Authorization: Bearer <key> header.");
  EXPECT_EQ(missing.headers.first("WWW-Authenticate"), "Bearer");

  struct Case {
    const char* name;
    const char* value;
    int status;
  };
  // The header name ignores case, but the scheme and the key do not, and an extra space before or
  // after the key is refused. "Bearer " with nothing behind it counts as a wrong key, not a
  // missing one.
  const Case cases[] = {
      {"Authorization", "Bearer s3cret", 200},
      {"authorization", "Bearer s3cret", 200},
      {"Authorization", "bearer s3cret", 401},
      {"Authorization", "Bearer  s3cret", 401},
      {"Authorization", "Basic s3cret", 401},
      {"Authorization", "Bearer S3CRET", 401},
      {"Authorization", "Bearer s3cret ", 401},
      {"Authorization", "Bearer ", 401},
  };
  for (const auto& c : cases) {
    const auto response = routeNow(router, "GET", "/api/v1/status", {{c.name, c.value}});
    EXPECT_EQ(response.status, c.status) << c.name << ": " << c.value;
    // A header that is present but wrong gets a different message from an absent one, while both
    // carry the WWW-Authenticate challenge.
    if (c.status == 401) {
      EXPECT_EQ(bodyOf(response)["error"]["message"], "Invalid API key.");
      EXPECT_EQ(response.headers.first("WWW-Authenticate"), "Bearer");
    }
  }
  // Only the first value counts, and the router never reads a key from the query.
  EXPECT_EQ(routeNow(router, "GET", "/api/v1/status", {{"Authorization", "Bearer no"}, {"Authorization", "Bearer s3cret"}})
                .status,
            401);
  EXPECT_EQ(routeNow(router, "GET", "/api/v1/status?key=s3cret").status, 401);
  // Unknown resources are answered after the key check.
  EXPECT_EQ(routeNow(router, "GET", "/api/v1/unknown").status, 401);
}

TEST(APIRouter, CORSHeadersFollowTheAllowedOrigins) {
  const auto headersFor = [](std::vector<std::string> allowed, std::optional<std::string> origin) {
    APIConfiguration c;
    c.corsAllowedOrigins = std::move(allowed);
    return APIRouter(std::make_shared<FakeDataSource>(), c).corsHeaders(origin);
  };
  // The wildcard is answered with a literal "*", not with the caller's origin.
  const auto any = headersFor({"*"}, "http://evil.example");
  EXPECT_EQ(any.first("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(any.first("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
  EXPECT_EQ(any.first("Access-Control-Allow-Headers"), "Authorization, Content-Type");
  EXPECT_EQ(any.first("Access-Control-Max-Age"), "86400");
  // Pins the exact set, so adding another CORS header means changing this count.
  EXPECT_EQ(any.size(), 4u);
  EXPECT_FALSE(any.contains("Access-Control-Allow-Credentials"));

  // Without an origin no CORS headers are produced, even when everything is allowed.
  EXPECT_TRUE(headersFor({"*"}, std::nullopt).empty());
  EXPECT_EQ(headersFor({"http://a.example"}, "http://a.example").first("Access-Control-Allow-Origin"),
            "http://a.example");
  // Origins are compared whole: another host, or a longer one that merely starts with an allowed
  // origin, gets no headers, and an empty list allows none.
  EXPECT_TRUE(headersFor({"http://a.example"}, "http://b.example").empty());
  EXPECT_TRUE(headersFor({"http://a.example"}, "http://a.example.evil").empty());
  EXPECT_TRUE(headersFor({}, "http://a.example").empty());
}

}  // namespace
}  // namespace quorvel
