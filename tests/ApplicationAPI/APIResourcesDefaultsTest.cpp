/*
 * Runs the real resources over a data source that supplies little more than the required reads,
 * and checks what a client then gets. Writes that it does not provide answer 501 and optional
 * reads give empty defaults, both through real requests to the fixture's server. The table drives
 * every request but the last, which looks at the paging details of the empty activity list.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;
using nlohmann::json;

class APIResourcesReadsOnly : public ServerFixture {};

// A data source that provides only the reads: sound writes answer 501, optional reads their
// empty defaults.
TEST_F(APIResourcesReadsOnly, AnswersWritesNotImplementedAndOptionalReadsWithDefaults) {
  APIServer::Options options;
  options.resources = std::make_shared<const APIResources>();
  startServer({}, options);
  // A null data member marks a case that must answer with an error; the loop then checks for an
  // error object instead of comparing data.
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    int status;
    json data;  // null: an error answer
  };
  // An unprovided list is an empty success, yet asking for one entry of it is 404, since no such
  // entry can exist. The write bodies are well formed, so the 501 is not hidden by a 400.
  const Case cases[] = {
      {"POST", "/api/v1/groups", R"({"name":"G"})", 501, nullptr},
      {"PUT", "/api/v1/channels/x", "{}", 501, nullptr},
      {"POST", "/api/v1/window/flash", "", 501, nullptr},
      {"POST", "/api/v1/transcript/clear", "", 501, nullptr},
      {"GET", "/api/v1/osc/server", "", 200, {{"isEnabled", false}, {"receivePort", 0}}},
      {"GET", "/api/v1/osc/destinations", "", 200, json::array()},
      {"GET", "/api/v1/osc/destinations/x", "", 404, nullptr},
      {"GET", "/api/v1/network", "", 200, {{"isEnabled", false}, {"port", 0}, {"connectedPeers", 0}}},
      {"GET", "/api/v1/activity", "", 200, json::array()},
      {"GET",
       "/api/v1/groups/G1",
       "",
       200,
       {{"id", "G1"}, {"name", "Group G1"}, {"channelIds", json::array()}, {"shareOnNetwork", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const auto response = requestOnce(port, c.method, c.target, {}, c.body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), c.status);
    const json body = json::parse(response->body());
    if (c.data.is_null()) {
      EXPECT_TRUE(body.contains("error"));
      if (c.status == 501) {
        EXPECT_EQ(body["error"]["message"], "This operation is not yet available");
      }
    } else {
      EXPECT_EQ(body["data"], c.data);
    }
  }
  // An empty page still carries its paging details: a total of 0 and nothing more to fetch.
  const auto activity = json::parse(requestOnce(port, "GET", "/api/v1/activity")->body());
  EXPECT_EQ(activity["meta"]["totalCount"], 0);
  EXPECT_EQ(activity["meta"]["hasMore"], false);
}

}  // namespace
}  // namespace quorvel
