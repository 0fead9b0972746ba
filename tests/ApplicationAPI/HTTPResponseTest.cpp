/*
 * Checks the responses the API builds: the success envelope with data and meta, the error
 * envelope, paged lists, the fixed answer for a value that cannot be encoded, and the head of an
 * event stream. Most bodies are parsed back and compared as JSON, while the raw text is searched
 * where the exact bytes matter. No server or connection is involved.
 */
#include "ApplicationAPI/HTTPResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <QRegularExpression>

namespace quorvel {
namespace {

// The response must have a body: an event stream head has none and must not be passed here.
// Malformed JSON throws, which fails the test.
nlohmann::json responseBodyOf(const HTTPResponse& response) { return nlohmann::json::parse(*response.body); }

TEST(HTTPResponse, SuccessEnvelopeHasDataAndOnlyATimestampInMeta) {
  const auto response = HTTPResponse::json({{"pong", true}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.values("content-type"),
            std::vector<std::string>{"application/json; charset=utf-8"});
  const auto body = responseBodyOf(response);
  EXPECT_EQ(body["data"], nlohmann::json({{"pong", true}}));
  // A size of one shows that unset meta fields are left out altogether and not written as null.
  ASSERT_EQ(body["meta"].size(), 1u);
  const std::string timestamp = body["meta"]["timestamp"];
  // Twenty characters is a UTC time in whole seconds, such as 2025-03-01T08:00:00Z, with no
  // fraction.
  EXPECT_EQ(timestamp.size(), 20u);
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                  .match(QString::fromStdString(timestamp))
                  .hasMatch())
      << timestamp;
  EXPECT_FALSE(response.isStreamingResponse);
}

TEST(HTTPResponse, ExtraContentTypeIsReplacedNotDuplicated) {
  const auto response =
      HTTPResponse::json({{"a", 1}}, 201, {{"content-TYPE", "text/plain"}, {"X-Other", "kept"}});
  EXPECT_EQ(response.status, 201);
  // The extra header was spelled "content-TYPE", so a count of one shows that names are matched
  // without regard to case when the JSON type replaces it.
  EXPECT_EQ(response.headers.values("Content-Type").size(), 1u);
  EXPECT_EQ(response.headers.first("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(response.headers.first("X-Other"), "kept");
}

TEST(HTTPResponse, ErrorsMapToStatusCodeAndMessage) {
  struct Case {
    APIError error;
    int status;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {APIError::notFound("Channel 'x' not found"), 404, "NOT_FOUND", "Channel 'x' not found"},
      {APIError::badRequest("'name' must not be empty"), 400, "BAD_REQUEST", "'name' must not be empty"},
      {APIError::conflict("Already active"), 409, "CONFLICT", "Already active"},
      {APIError::notImplemented(), 501, "NOT_IMPLEMENTED", "This operation is not yet available"},
      {APIError::other("disk full"), 400, "BAD_REQUEST", "disk full"},
  };
  // The last case shows that an error of no particular kind shares status 400 and the code
  // BAD_REQUEST, but keeps its own message.
  for (const auto& c : cases) {
    const auto response = HTTPResponse::fromAPIError(c.error);
    EXPECT_EQ(response.status, c.status) << c.code;
    const auto body = responseBodyOf(response);
    EXPECT_EQ(body["error"]["code"], c.code);
    EXPECT_EQ(body["error"]["message"], c.message);
    EXPECT_TRUE(body["meta"].contains("timestamp"));
    // Two members, error and meta, so an error answer carries no data.
    EXPECT_EQ(body.size(), 2u);
  }
}

TEST(HTTPResponse, UnencodableValueGivesTheFixedInternalError) {
  // JSON has no way to write infinity. The failure replaces the whole answer: the status 200 asked
  // for, the extra header and the meta object are all gone.
  const auto response =
      HTTPResponse::json({{"level", std::numeric_limits<double>::infinity()}}, 200, {{"X-Extra", "dropped"}});
  EXPECT_EQ(response.status, 500);
  ASSERT_TRUE(response.body);
  EXPECT_EQ(*response.body, R"({"error":{"code":"INTERNAL_ERROR","message":"Response encoding failed"}})");
  EXPECT_EQ(response.body->size(), 72u);
  EXPECT_EQ(response.headers.size(), 1u);
  EXPECT_EQ(response.headers.first("Content-Type"), "application/json; charset=utf-8");
}

TEST(HTTPResponse, SlashesInStringsAreEscaped) {
  const auto response = HTTPResponse::json({{"path", "door/open"}});
  // The raw text is searched because parsing turns the escaped slash back into a plain one, as the
  // next check shows.
  EXPECT_NE(response.body->find(R"("door\/open")"), std::string::npos) << *response.body;
  EXPECT_EQ(responseBodyOf(response)["data"]["path"], "door/open");
}

TEST(HTTPResponse, PagedListsCarryTotalCountAndHasMore) {
  struct Case {
    int items;
    std::int64_t offset;
    std::int64_t total;
    bool hasMore;
  };
  // There is more when offset plus items falls short of the total: 0 + 2 < 5 is true, while 3 + 2
  // has reached 5. An empty page past the end, 10 + 0 of 5, reports no more.
  for (const auto& c : {Case{2, 0, 5, true}, Case{2, 3, 5, false}, Case{0, 0, 0, false}, Case{0, 10, 5, false}}) {
    auto items = nlohmann::ordered_json::array();
    for (int i = 0; i < c.items; ++i) items.push_back(i);
    const auto body = responseBodyOf(HTTPResponse::paged(items, c.offset, c.total));
    EXPECT_EQ(body["meta"]["totalCount"], c.total);
    EXPECT_EQ(body["meta"]["hasMore"], c.hasMore) << c.items << " at " << c.offset << " of " << c.total;
    EXPECT_FALSE(body["meta"].contains("requestId"));
  }
}

TEST(HTTPResponse, EventStreamHeadIsTheOnlyStreamingResponse) {
  const auto head = HTTPResponse::sse();
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.isStreamingResponse);
  EXPECT_FALSE(head.body);
  const HTTPHeaders expected{
      {"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}, {"Connection", "keep-alive"}};
  EXPECT_EQ(head.headers, expected);
}

}  // namespace
}  // namespace quorvel
