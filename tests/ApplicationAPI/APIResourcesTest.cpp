/*
 * Checks the API's routes from HTTP request to data source call and back. Most tests start a real
 * server on a loopback port, send a request as raw text, and then look at both the JSON answer and
 * the call that RecordingDataSource noted, so a refusal must leave no call behind. The tables fix
 * routing, body checks, decoded arguments, paging, confirmations and error texts. The last tests
 * also call the resources directly with a reply callback, to reach settings and data sources that
 * the fixture does not use.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/APIServer.h"
#include "ApplicationAPI/RecordingDataSource.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;
using nlohmann::json;

// This id is in upper case and the other in lower case, so both spellings are used as valid UUIDs.
// The duplicate check below also sends this one in lower case, where it must count as the same
// channel.
constexpr const char* kChannel = "1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9";
constexpr const char* kOther = "0a1b2c3d-4e5f-4061-8728-394a5b6c7d8e";

// The real server on a loopback port with the real resources over a recording data source.
class APIResourcesTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so tests do not collide; the real number is known
  // only after start, which is why it is read last. The assertion stops the setup before that read
  // if the server did not start, and gtest then skips the test body.
  void SetUp() override {
    APIConfiguration configuration;
    configuration.port = 0;
    data = std::make_shared<RecordingDataSource>();
    APIServer::Options options;
    options.resources = std::make_shared<const APIResources>();
    server = std::make_unique<APIServer>(data, configuration, APIRequestCallback{}, options);
    auto started = server->start();
    ASSERT_TRUE(started) << started.error().description();
    port = *server->boundPort();
  }
  // Ends the server before the fixture's other members are destroyed, so nothing still serves
  // requests while they go away.
  void TearDown() override { server.reset(); }

  // A status of 0 means that no answer could be read; no HTTP status has that value, so later
  // comparisons cannot pass by accident.
  struct Answer {
    int status = 0;
    json body;
  };

  // Opens a new connection for each call and writes the request by hand. An absent body and an
  // empty one differ: "" still sends a content type, along with a length of 0, while no value
  // sends no content type. A POST or PUT without a body states a length of 0 as well, and other
  // methods then send no length at all.
  Answer request(const std::string& method, const std::string& target, const std::optional<std::string>& body = {}) {
    LoopbackHTTPClient client(port);
    EXPECT_TRUE(client.connected());
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (body) request += "Content-Type: application/json\r\n";
    if (body || method == "POST" || method == "PUT") {
      request += "Content-Length: " + std::to_string(body ? body->size() : 0) + "\r\n";
    }
    request += "\r\n" + body.value_or("");
    EXPECT_TRUE(client.write(request));
    const auto response = client.readResponse();
    if (!response) {
      ADD_FAILURE() << "no answer to " << method << " " << target;
      return {};
    }
    // Refusals go through here as well, so error answers are held to the same JSON content type as
    // successes.
    EXPECT_EQ((*response)[http::field::content_type], "application/json; charset=utf-8");
    // Parsing runs with exceptions turned off: text that is not JSON gives a discarded value
    // instead of throwing at this point.
    return {static_cast<int>(response->result_int()), json::parse(response->body(), nullptr, false)};
  }

  // The one operation the request reached, or "" when it reached none.
  std::string onlyOperation(std::size_t before) const {
    // The caller passes the number of calls noted before its request, because the record keeps
    // growing through a test. One new call gives its name. More than one gives a text such as "<2
    // operations>", which matches no operation name and shows the count in the failure.
    const auto calls = data->calls();
    if (calls.size() == before) return "";
    if (calls.size() != before + 1) return "<" + std::to_string(calls.size() - before) + " operations>";
    return calls.back().op;
  }

  // Shared with the server, so the test can read the noted calls and set replies while the server
  // is using the same object.
  std::shared_ptr<RecordingDataSource> data;
  std::unique_ptr<APIServer> server;
  std::uint16_t port = 0;
};

struct RouteCase {
  const char* method;
  std::string target;
  std::optional<std::string> body;
  int status;
  const char* operation;  // "" when no operation may be reached
  const char* message;    // error message, "" on success
};

// Each row fixes three things together: the status, the data source operation that was reached,
// and the text of a refusal. Checking the operation matters because many routes answer 200 and
// would look alike by status alone.
TEST_F(APIResourcesTest, RoutesEachRequestToItsOperationOrToTheRightRefusal) {
  const std::string ch = std::string("/api/v1/channels/") + kChannel;
  // Whether a wrong method gives 405 or 404 differs by route, so it cannot be guessed: PATCH on
  // the channel list is 405 but on one channel 404, while on one automation it is 405. Extra path
  // parts differ too: /select/extra still selects, but /enable/now is not found. "selected" works
  // as an id for PUT on a channel. Action names are case-sensitive, so /window/Show is not found.
  // A single space is accepted as text to send and as an OSC address pattern.
  const RouteCase cases[] = {
      // items
      {"GET", "/api/v1/items", {}, 200, "listItems", ""},
      {"DELETE", "/api/v1/items", {}, 405, "", "Method not allowed"},
      {"GET", "/api/v1/items/selected", {}, 200, "getSelectedItem", ""},
      {"GET", "/api/v1/items/abc", {}, 200, "getItem", ""},
      {"PUT", "/api/v1/items/reorder", std::string(R"({"ids":[")") + kChannel + R"("]})", 200, "reorderItems", ""},
      {"POST", "/api/v1/items/reorder", {}, 404, "", "Resource not found"},
      {"PUT", "/api/v1/items/selected", {}, 404, "", "Resource not found"},
      {"GET", "/api/v1/items/a/b", {}, 404, "", "Resource not found"},
      // channels
      {"GET", "/api/v1/channels/", {}, 200, "listChannels", ""},
      {"POST", "/api/v1/channels", R"({"name":"Tower"})", 201, "createChannel", ""},
      {"PATCH", "/api/v1/channels", {}, 405, "", "Method not allowed"},
      {"GET", "/api/v1/channels/selected", {}, 200, "getSelectedChannel", ""},
      {"POST", "/api/v1/channels/select/next", {}, 200, "selectNextChannel", ""},
      {"POST", "/api/v1/channels/select/previous", {}, 200, "selectPreviousChannel", ""},
      {"GET", "/api/v1/channels/select/next", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/channels/selected", {}, 404, "", "Resource not found"},
      {"PUT", "/api/v1/channels/selected", "{}", 200, "updateChannel", ""},
      {"GET", ch, {}, 200, "getChannel", ""},
      {"DELETE", ch, {}, 200, "deleteChannel", ""},
      {"PATCH", ch, {}, 404, "", "Resource not found"},
      {"POST", ch + "/select/extra", {}, 200, "selectChannel", ""},
      {"POST", ch + "/send", R"({"text":" "})", 200, "sendText", ""},
      {"POST", ch + "/clear", {}, 200, "clearTranscript", ""},
      {"POST", ch + "/mark-read", {}, 200, "markTranscriptRead", ""},
      {"GET", ch + "/keywords", {}, 200, "listChannelKeywords", ""},
      {"POST", ch + "/keywords", R"({"text":"mayday"})", 201, "addChannelKeyword", ""},
      {"DELETE", ch + "/keywords/K1", {}, 200, "removeChannelKeyword", ""},
      {"DELETE", ch + "/keywords", {}, 404, "", "Resource not found"},
      {"GET", ch + "/keywords/x", {}, 404, "", "Resource not found"},
      // groups and keywords (writes)
      {"POST", "/api/v1/groups", R"({"name":"All"})", 201, "createGroup", ""},
      {"PUT", "/api/v1/groups/G1", "{}", 200, "updateGroup", ""},
      {"DELETE", "/api/v1/groups/G1", {}, 200, "deleteGroup", ""},
      {"POST", "/api/v1/keywords", R"({"text":"fire"})", 201, "createKeyword", ""},
      {"PUT", "/api/v1/keywords/K1", "{}", 200, "updateKeyword", ""},
      {"DELETE", "/api/v1/keywords/K1", {}, 200, "deleteKeyword", ""},
      // transcript
      {"GET", "/api/v1/transcript", {}, 200, "listTranscript", ""},
      {"POST", "/api/v1/transcript/clear", {}, 200, "clearTranscript", ""},
      {"POST", "/api/v1/transcript/mark-read", "", 200, "markTranscriptRead", ""},
      {"DELETE", "/api/v1/transcript/clear", {}, 404, "", "Resource not found"},
      {"PUT", "/api/v1/transcript", {}, 405, "", "Method not allowed"},
      // automations
      {"GET", "/api/v1/automations", {}, 200, "listAutomations", ""},
      {"DELETE", "/api/v1/automations", {}, 405, "", "Method not allowed"},
      {"GET", "/api/v1/automations/A1", {}, 200, "getAutomation", ""},
      {"PUT", "/api/v1/automations/A1", "{}", 200, "updateAutomation", ""},
      {"DELETE", "/api/v1/automations/A1", {}, 200, "deleteAutomation", ""},
      {"PATCH", "/api/v1/automations/A1", {}, 405, "", "Method not allowed"},
      {"POST", "/api/v1/automations/A1/trigger", {}, 200, "triggerAutomation", ""},
      {"GET", "/api/v1/automations/A1/trigger", {}, 404, "", "Resource not found"},
      {"PUT", "/api/v1/automations/A1/enable", {}, 200, "setAutomationEnabled", ""},
      {"PUT", "/api/v1/automations/A1/disable", {}, 200, "setAutomationEnabled", ""},
      {"POST", "/api/v1/automations/A1/enable", {}, 404, "", "Resource not found"},
      {"PUT", "/api/v1/automations/A1/enable/now", {}, 404, "", "Resource not found"},
      // configurations
      {"GET", "/api/v1/configurations", {}, 200, "listConfigurations", ""},
      {"POST", "/api/v1/configurations", R"({"name":" Night "})", 201, "createConfiguration", ""},
      {"PATCH", "/api/v1/configurations", {}, 405, "", "Method not allowed"},
      {"GET", "/api/v1/configurations/active", {}, 200, "getActiveConfiguration", ""},
      {"POST", "/api/v1/configurations/import", R"({"data":"e30="})", 201, "importConfiguration", ""},
      {"POST", "/api/v1/configurations/C1/activate", {}, 200, "activateConfiguration", ""},
      {"GET", "/api/v1/configurations/C1/export", {}, 200, "exportConfiguration", ""},
      {"PUT", "/api/v1/configurations/active", R"({"name":"Day"})", 200, "updateConfiguration", ""},
      {"DELETE", "/api/v1/configurations/C1", {}, 200, "deleteConfiguration", ""},
      {"GET", "/api/v1/configurations/C1", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/configurations/C1/export", {}, 404, "", "Resource not found"},
      {"GET", "/api/v1/configurations/a/b/c", {}, 404, "", "Resource not found"},
      // audio, window, font, scroll
      {"GET", "/api/v1/audio", {}, 200, "listAudioDevices", ""},
      {"GET", "/api/v1/audio/devices", {}, 200, "listAudioDevices", ""},
      {"GET", "/api/v1/audio/devices/X/channels", {}, 200, "listAudioChannels", ""},
      {"GET", "/api/v1/audio/devices/X", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/window/show", {}, 200, "performAction", ""},
      {"POST", "/api/v1/window/flash", {}, 200, "performFlashWindow", ""},
      {"GET", "/api/v1/window/show", {}, 405, "", "Method not allowed"},
      {"POST", "/api/v1/window", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/window/Show", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/window/show/now", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/font/decrease", {}, 200, "performAction", ""},
      {"POST", "/api/v1/scroll/current", {}, 200, "performAction", ""},
      // OSC, MIDI, network, activity
      {"GET", "/api/v1/osc/server", {}, 200, "getOSCServer", ""},
      {"PUT", "/api/v1/osc/server", R"({"isEnabled":true})", 200, "updateOSCServer", ""},
      {"DELETE", "/api/v1/osc/server", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/osc/send", R"({"addressPattern":" "})", 200, "sendOSC", ""},
      {"GET", "/api/v1/osc/send", {}, 404, "", "Resource not found"},
      {"GET", "/api/v1/osc/destinations", {}, 200, "listOSCDestinations", ""},
      {"POST", "/api/v1/osc/destinations", R"({"name":"Desk","host":"10.0.0.2","port":65535})", 201,
       "createOSCDestination", ""},
      {"PUT", "/api/v1/osc/destinations", {}, 404, "", "Resource not found"},
      {"GET", "/api/v1/osc/destinations/D1", {}, 200, "getOSCDestination", ""},
      {"PUT", "/api/v1/osc/destinations/D1", R"({"port":1})", 200, "updateOSCDestination", ""},
      {"DELETE", "/api/v1/osc/destinations/D1", {}, 200, "deleteOSCDestination", ""},
      {"PATCH", "/api/v1/osc/destinations/D1", {}, 405, "", "Method not allowed"},
      {"GET", "/api/v1/osc", {}, 404, "", "Resource not found"},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":15,"deviceId":"-42"})", 200, "sendMIDI", ""},
      {"GET", "/api/v1/network", {}, 200, "getNetworkStatus", ""},
      {"GET", "/api/v1/network/peers", {}, 404, "", "Resource not found"},
      {"GET", "/api/v1/activity", {}, 200, "listActivity", ""},
      {"GET", "/api/v1/activity/1", {}, 404, "", "Resource not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Taken before the request is sent, since the difference afterwards is what shows which
    // operation this row reached.
    const std::size_t before = data->calls().size();
    const Answer answer = request(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(onlyOperation(before), c.operation);
    // An empty message marks a row that must succeed. For the others the error code follows from
    // the status, which is 405 or 404 in this table.
    if (*c.message) {
      EXPECT_EQ(answer.body["error"]["message"], c.message);
      EXPECT_EQ(answer.body["error"]["code"], c.status == 405 ? "METHOD_NOT_ALLOWED" : "NOT_FOUND");
    } else {
      EXPECT_TRUE(answer.body.contains("data"));
    }
  }
}

// A body is checked completely before the data source is called, so a bad request cannot leave a
// change half made. Every row must give 400 and no noted call.
TEST_F(APIResourcesTest, RefusesBadBodiesWithAClearMessageAndReachesNoOperation) {
  const std::string ch = std::string("/api/v1/channels/") + kChannel;
  struct Case {
    const char* method;
    std::string target;
    std::optional<std::string> body;
    const char* message;  // the message, or its beginning when it ends in "..."
  };
  // An absent or empty body is "required", but a single space counts as a body and fails as JSON.
  // Where a row has two faults, the order of the checks shows: a destination with a blank name and
  // port 0 reports the name, and one with a blank host and port 0 reports the host. Limits are
  // tried just past their edge: port 65536, MIDI channels 16 and -1. A line break in a header
  // value is refused because it would begin another header.
  const Case cases[] = {
      {"POST", "/api/v1/groups", {}, "Request body is required"},
      {"POST", "/api/v1/groups", "", "Request body is required"},
      {"POST", "/api/v1/groups", "{}", "Invalid JSON: ..."},
      {"POST", "/api/v1/groups", " ", "Invalid JSON: ..."},
      {"POST", "/api/v1/groups", R"([{"name":"x"}])", "Invalid JSON: ..."},
      {"POST", "/api/v1/groups", "null", "Invalid JSON: ..."},
      {"POST", "/api/v1/groups", R"({"name":" \t "})", "'name' must not be empty"},
      {"POST", "/api/v1/groups", R"({"name":"A","channelIds":["Tower"]})", "'channelIds' must hold valid UUID strings"},
      {"POST", "/api/v1/groups", R"({"name":"A","channelIds":["x",1]})", "Invalid JSON: ..."},
      // One channel twice, in either case: a member is listed once.
      {"POST", "/api/v1/groups", std::string(R"({"name":"A","channelIds":[")") + kOther + R"(",")" + kOther + "\"]}",
       "'channelIds' must not contain duplicates"},
      {"PUT", "/api/v1/groups/G1",
       std::string(R"({"channelIds":[")") + kChannel + R"(","1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9"]})",
       "'channelIds' must not contain duplicates"},
      {"POST", "/api/v1/channels", R"({"Name":"x"})", "Invalid JSON: ..."},
      {"POST", "/api/v1/channels", R"({"name":null})", "Invalid JSON: ..."},
      {"POST", "/api/v1/channels", R"({"name":"x","typingEnabled":1})", "Invalid JSON: ..."},
      {"POST", "/api/v1/channels", R"({"name":"x","color":5})", "Invalid JSON: ..."},
      {"POST", "/api/v1/channels", R"({"name":"x","color":"red"})", "'color' must be a colour of the form #RRGGBB"},
      {"POST", "/api/v1/channels", R"({"name":"x","speechLocale":"en US"})", "'speechLocale' must be ..."},
      {"POST", "/api/v1/channels", R"({"name":")" + std::string(2000, 'a') + "\"}", "'name' must be at most 1024 bytes"},
      {"POST", "/api/v1/channels", R"({"name":"x")", "Invalid JSON: ..."},
      {"POST", ch + "/send", R"({"text":""})", "'text' must not be empty"},
      {"POST", ch + "/keywords", R"({"text":"  "})", "'text' must not be empty"},
      {"POST", "/api/v1/keywords", R"({"text":"x","highlightColor":"#12345"})", "'highlightColor' must be ..."},
      {"PUT", "/api/v1/items/reorder", R"({"ids":[]})", "'ids' must not be empty"},
      {"PUT", "/api/v1/items/reorder", R"({"ids":["Tower"]})", "All IDs must be valid UUID strings"},
      {"PUT", "/api/v1/items/reorder", R"({})", "Invalid JSON: ..."},
      {"POST", "/api/v1/automations", R"({"name":"A","trigger":{"type":"message"}})", "Invalid JSON: ..."},
      {"POST", "/api/v1/automations", R"({"name":" ","trigger":{"type":"message"},"actions":[]})",
       "'name' must not be empty"},
      {"POST", "/api/v1/automations", R"({"name":"A","trigger":{"type":"message"},"actions":[{"delay":1}]})",
       "Invalid JSON: ..."},
      {"POST", "/api/v1/automations", R"({"name":"A","trigger":{"type":"message","channelId":"Tower"},"actions":[]})",
       "'trigger.channelId' must be a valid UUID string"},
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"clearTranscript","target":"everything"}]})",
       "'actions[0].target' must be ..."},
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"httpRequest","url":"file:///etc/passwd"}]})",
       "'actions[0].url' must be an http or https address"},
      // Where the API fixes a text for a refusal, that text is given.
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"httpRequest","url":"http://{query.host}/hit"}]})",
       "placeholders cannot set the scheme or host"},
      {"PUT", "/api/v1/automations/A1", R"({"actions":[{"type":"httpRequest","url":"http://{value}/x"}]})",
       "placeholders cannot set the scheme or host"},
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"httpRequest","url":"{scheme}://h/x"}]})",
       "placeholders cannot set the scheme or host"},
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"httpRequest","url":""}]})",
       "httpRequest requires a non-empty 'url'"},
      {"POST", "/api/v1/automations",
       R"({"name":"A","trigger":{"type":"message"},"actions":[{"type":"selectChannel","targetChannelId":"Tower"}]})",
       "selectChannel requires a valid targetChannelId"},
      {"PUT", "/api/v1/automations/A1",
       R"({"actions":[{"type":"httpRequest","url":"http://h/","headers":{"X-A":"a\r\nX-B: b"}}]})",
       "'actions[0].headers' must hold valid HTTP header names and values"},
      {"PUT", "/api/v1/configurations/C1", "{}", "Invalid JSON: ..."},
      {"POST", "/api/v1/configurations", R"({"name":"  "})", "'name' must not be empty"},
      {"POST", "/api/v1/configurations/import", R"({"name":"x"})", "Invalid JSON: ..."},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":16})", "'channel' must be between 0 and 15"},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":-1})", "'channel' must be between 0 and 15"},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn"})", "Invalid JSON: ..."},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":"3"})", "Invalid JSON: ..."},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":1.5})", "Invalid JSON: ..."},
      {"POST", "/api/v1/midi/send", R"({"type":"noteOn","channel":1,"deviceId":"Synth"})", "'deviceId' must be ..."},
      {"POST", "/api/v1/osc/send", R"({"addressPattern":""})", "'addressPattern' must not be empty"},
      {"POST", "/api/v1/osc/send", R"({"addressPattern":"/a","destinationId":"Desk"})",
       "'destinationId' must be a valid UUID string"},
      {"POST", "/api/v1/osc/send", R"({"addressPattern":"/a","arguments":[{"type":"float","value":0.5}]})",
       "Invalid JSON: ..."},
      {"POST", "/api/v1/osc/destinations", R"({"name":" ","host":"h","port":0})", "'name' must not be empty"},
      {"POST", "/api/v1/osc/destinations", R"({"name":"n","host":"\t","port":0})", "'host' must not be empty"},
      {"POST", "/api/v1/osc/destinations", R"({"name":"n","host":"h","port":65536})",
       "'port' must be between 1 and 65535"},
      {"POST", "/api/v1/osc/destinations", R"({"name":"n","host":"h","port":"9000"})", "Invalid JSON: ..."},
      {"PUT", "/api/v1/osc/destinations/D1", R"({"port":70000})", "'port' must be between 1 and 65535"},
      {"PUT", "/api/v1/osc/server", R"({"receivePort":70000})", "'receivePort' must be between 1 and 65535"},
      {"POST", "/api/v1/transcript/clear", "[1,2]", "Invalid JSON: ..."},
      {"POST", "/api/v1/transcript/clear", R"({"channelId":5})", "Invalid JSON: ..."},
      {"POST", "/api/v1/transcript/mark-read", "{", "Invalid JSON: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body.value_or("<none>"));
    // Counted again for each row, so a call that one row wrongly causes is reported there and not
    // in the rows after it.
    const std::size_t before = data->calls().size();
    const Answer answer = request(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body["error"]["code"], "BAD_REQUEST");
    EXPECT_TRUE(answer.body["meta"].contains("timestamp"));
    const std::string message = answer.body["error"]["message"].get<std::string>();
    const std::string expected = c.message;
    // An expected text that ends in three dots fixes just the beginning. For "Invalid JSON: ..."
    // the first 14 characters must match, and the rest may be worded freely.
    if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
      EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << message;
      // The actual message must be longer than that beginning, so a bare "Invalid JSON: " without
      // a reason fails.
      EXPECT_GT(message.size(), expected.size() - 3) << "the description is missing";
    } else {
      EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(onlyOperation(before), "");
  }
}

// Compares the arguments that the data source received with the request body, which shows what
// decoding keeps, drops and leaves as it was. Surrounding spaces in names survive, because
// blankness is tested without trimming the value.
TEST_F(APIResourcesTest, PassesRecordsOnAsDecodedWithNamesUntrimmedAndAbsentMembersLeftOut) {
  struct Case {
    const char* method;
    std::string target;
    std::string body;
    // The arguments of the noted call in order, with null for an optional one that was not given.
    // An import without a name is therefore the data followed by null.
    json args;
  };
  // Members that are unknown or null are dropped when something is created, but a null color in a
  // channel update is passed on, so clearing a color differs from not mentioning it. Updates also
  // take blank values that creation refuses, such as an empty automation name. Member names are
  // case-sensitive: "channelid" counts as no channel given. The outer json::array is spelled out
  // because nlohmann turns a braced list of pairs that each begin with a string into an object.
  const Case cases[] = {
      {"POST", "/api/v1/channels", R"({"name":" Tower ","color":null,"extra":[1]})", json::array({{{"name", " Tower "}}})},
      {"POST", "/api/v1/channels", R"({"name":"\n","color":"#a0B1c2","typingEnabled":false})",
       json::array({{{"name", "\n"}, {"color", "#a0B1c2"}, {"typingEnabled", false}}})},
      {"PUT", "/api/v1/groups/G1", "{}", json::array({"G1", json::object()})},
      {"PUT", "/api/v1/automations/A1", R"({"trigger":null,"actions":null,"name":""})",
       json::array({"A1", {{"name", ""}}})},
      {"PUT", "/api/v1/keywords/K1", R"({"text":"  "})", json::array({"K1", {{"text", "  "}}})},
      {"POST", "/api/v1/groups", std::string(R"({"name":"G","channelIds":[")") + kOther + R"("],"shareOnNetwork":true})",
       json::array({{{"name", "G"}, {"channelIds", {kOther}}, {"shareOnNetwork", true}}})},
      {"PUT", "/api/v1/items/reorder", std::string(R"({"ids":[")") + kOther + R"(",")" + kChannel + R"("]})",
       json::array({json::array({kOther, kChannel})})},
      {"POST", "/api/v1/configurations", R"({"name":" Night "})", json::array({" Night "})},
      {"POST", "/api/v1/configurations/import", R"({"data":"e30="})", json::array({"e30=", nullptr})},
      {"POST", "/api/v1/transcript/clear", R"({"channelId":"Tower","other":"x"})", json::array({"Tower"})},
      {"POST", "/api/v1/transcript/clear", R"({"channelid":"Tower"})", json::array({nullptr})},
      {"POST", "/api/v1/window/flash", R"({"duration":2.5})", json::array({{{"duration", 2.5}}})},
      {"POST", "/api/v1/window/flash", "", json::array({json::object()})},
      // Valid data that looks unusual: a URL template, a target word in capitals, a whole number as 3.0.
      {"POST", "/api/v1/automations",
       R"({"name":"T","trigger":{"type":"httpWebhook","path":"/door"},"actions":[{"type":"httpRequest","url":"http://127.0.0.1:9999/hit?v={value}"},{"type":"httpRequest","url":"http://host/{path}"},{"type":"clearTranscript","target":"ALL"},{"type":"markTranscriptAsRead","target":"Selected"},{"type":"flashWindow","repeats":3.0}]})",
       json::array({{{"name", "T"},
                     {"trigger", {{"type", "httpWebhook"}, {"path", "/door"}}},
                     {"actions",
                      {{{"type", "httpRequest"}, {"url", "http://127.0.0.1:9999/hit?v={value}"}},
                       {{"type", "httpRequest"}, {"url", "http://host/{path}"}},
                       {{"type", "clearTranscript"}, {"target", "ALL"}},
                       {{"type", "markTranscriptAsRead"}, {"target", "Selected"}},
                       {{"type", "flashWindow"}, {"repeats", 3}}}}}})},
      // What stored documents hold and runs read: "dynamic:" with no name yet (as the editor
      // stores it), a negative delay (no wait) and a negative timeout (the default).
      {"PUT", "/api/v1/automations/A1",
       R"({"actions":[{"type":"clearTranscript","target":"dynamic:","delay":-2},{"type":"httpRequest","url":"http://h/{value}","timeout":-1}]})",
       json::array({"A1",
                    {{"actions",
                      {{{"type", "clearTranscript"}, {"target", "dynamic:"}, {"delay", -2}},
                       {{"type", "httpRequest"}, {"url", "http://h/{value}"}, {"timeout", -1}}}}}})},
      // The flash route never refuses its body: what cannot be read flashes with the defaults.
      {"POST", "/api/v1/window/flash", "not json", json::array({json::object()})},
      {"POST", "/api/v1/window/flash", R"({"duration":"long"})", json::array({json::object()})},
      {"POST", "/api/v1/window/flash", R"({"duration":1e308})", json::array({{{"duration", 1e308}}})},
      {"POST", "/api/v1/window/flash", R"({"duration":-1})", json::array({{{"duration", -1}}})},
      {"PUT", std::string("/api/v1/channels/") + kChannel, R"({"color":null})",
       json::array({kChannel, {{"color", nullptr}}})},
      {"PUT", std::string("/api/v1/channels/") + kChannel, R"({"name":"B"})",
       json::array({kChannel, {{"name", "B"}}})},
      {"POST", "/api/v1/osc/send", R"({"addressPattern":"/go","arguments":[{"type":"int","value":"7"}]})",
       json::array({{{"addressPattern", "/go"}, {"arguments", {{{"type", "int"}, {"value", "7"}}}}}})},
      {"POST", "/api/v1/automations",
       std::string(R"({"name":"A","executionPolicy":"ignoreIfRunning","trigger":{"type":"message","channelId":")") +
           kOther +
           R"(","keywords":["fire"]},"actions":[{"type":"httpRequest","url":"https://example.test/x","method":"post","headers":{"X-Key":"v"},"timeout":null},{"type":"sendTextToChannel","target":"dynamic:Tower"}]})",
       json::array({{{"name", "A"},
                     {"executionPolicy", "ignoreIfRunning"},
                     {"trigger", {{"type", "message"}, {"channelId", kOther}, {"keywords", {"fire"}}}},
                     {"actions",
                      {{{"type", "httpRequest"}, {"method", "post"}, {"url", "https://example.test/x"},
                        {"headers", {{"X-Key", "v"}}}},
                       {{"type", "sendTextToChannel"}, {"target", "dynamic:Tower"}}}}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body);
    const std::size_t before = data->calls().size();
    const Answer answer = request(c.method, c.target, c.body);
    // Both 200 and 201 are fine here; the exact status of each route is covered by the routing
    // table.
    EXPECT_LT(answer.status, 300);
    const auto calls = data->calls();
    // Stops the test if the request was not noted exactly once, since the last entry would
    // otherwise belong to an earlier row and the comparison would mislead.
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().args, c.args);
  }
}

// Query values never cause a refusal: what cannot be read falls back to its default, and what is
// out of range is moved to the nearest limit.
TEST_F(APIResourcesTest, ReadsPagingAndTimeFromTheTranscriptQuery) {
  struct Case {
    std::string query;
    json channel;
    json since;  // seconds since the epoch
    int limit;
    int offset;
  };
  // Without a query the limit is 50 and the offset 0. A limit of 500 becomes 200 and -5 becomes 0,
  // but one too long for an integer counts as unreadable and gives 50, not 200. An empty channelId
  // stays an empty string, which is different from none. 08:00 UTC and 10:00 at +02:00 are the
  // same instant, 1740816000. Times with fractions or without a time of day are ignored. The outer
  // limits match a signed 64-bit count of nanoseconds, about 9223372036.85 seconds.
  const Case cases[] = {
      {"", nullptr, nullptr, 50, 0},
      {"?limit=500&offset=-10", nullptr, nullptr, 200, 0},
      {"?limit=abc&offset=x", nullptr, nullptr, 50, 0},
      {"?limit=&offset=3", nullptr, nullptr, 50, 3},
      {"?limit=12x", nullptr, nullptr, 50, 0},
      {"?limit=+20", nullptr, nullptr, 20, 0},
      {"?limit=0", nullptr, nullptr, 0, 0},
      {"?limit=-5", nullptr, nullptr, 0, 0},
      {"?limit=99999999999999999999", nullptr, nullptr, 50, 0},
      {"?channelId=", "", nullptr, 50, 0},
      {"?channelId=Tower%20One", "Tower One", nullptr, 50, 0},
      {"?since=2025-03-01T08:00:00Z", nullptr, 1740816000, 50, 0},
      {"?since=2025-03-01T10:00:00+02:00", nullptr, 1740816000, 50, 0},
      {"?since=2025-03-01T08:00:00.250Z", nullptr, nullptr, 50, 0},
      {"?since=2025-03-01", nullptr, nullptr, 50, 0},
      // Past the clock's range: its last (first) instant, not a wrapped-around time.
      {"?since=2262-04-12T00:00:00Z", nullptr, 9223372036, 50, 0},
      {"?since=9999-12-31T23:59:59Z", nullptr, 9223372036, 50, 0},
      {"?since=1677-09-20T00:00:00Z", nullptr, -9223372036, 50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Answer answer = request("GET", "/api/v1/transcript" + c.query);
    EXPECT_EQ(answer.status, 200);
    const auto call = data->calls().back();
    // Confirms that the last noted call belongs to this route before its arguments are compared.
    EXPECT_EQ(call.op, "listTranscript");
    EXPECT_EQ(call.args, json::array({c.channel, c.since, c.limit, c.offset}));
  }
  // The activity list has no channel or time filter, so its call carries just the limit and the
  // offset, both raised to 0 here.
  const Answer activity = request("GET", "/api/v1/activity?limit=-3&offset=-1");
  EXPECT_EQ(activity.status, 200);
  EXPECT_EQ(data->calls().back().args, json::array({0, 0}));
}

TEST_F(APIResourcesTest, PagedListsCarryTotalCountAndHasMoreAndOtherAnswersOnlyATimestamp) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(std::to_string(i));
  // The page holds 20 entries out of a stated total of 120, and the same 20 come back whatever
  // offset is asked for. That keeps the count fixed while the offset varies.
  data->setPage(ids, 120);
  struct Case {
    std::string target;
    bool hasMore;
  };
  // More remains when the offset plus the entries returned is below the total: 100 + 20 = 120
  // leaves nothing, 99 + 20 = 119 leaves one. The count returned is what matters, not the limit:
  // with the default limit of 50, the second row would reach 149 and wrongly end the list.
  const Case cases[] = {{"/api/v1/transcript?offset=100", false},
                        {"/api/v1/transcript?offset=99", true},
                        {"/api/v1/activity?offset=50", true},
                        {"/api/v1/activity?offset=100&limit=50", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = request("GET", c.target);
    EXPECT_EQ(answer.body["data"].size(), 20u);
    EXPECT_EQ(answer.body["meta"]["totalCount"], 120);
    EXPECT_EQ(answer.body["meta"]["hasMore"], c.hasMore);
    EXPECT_FALSE(answer.body["meta"].contains("requestId"));
  }

  const Answer plain = request("GET", "/api/v1/channels");
  // The recording data source fills id and name with the name of the operation, so the answer
  // itself tells which call produced it.
  EXPECT_EQ(plain.body["data"], json::array({{{"id", "listChannels"}, {"name", "listChannels"}, {"sourceType", "local"},
                                              {"typingEnabled", false}, {"isSelected", false}, {"unreadCount", 0}}}));
  // One member means the timestamp alone, so a list without paging must not carry a total or a
  // hasMore flag.
  ASSERT_EQ(plain.body["meta"].size(), 1u);
  const std::string stamp = plain.body["meta"]["timestamp"];
  // A form such as 2025-03-01T14:05:09Z has 10 + 1 + 8 + 1 = 20 characters, so fractions of a
  // second or a numeric offset would fail here.
  EXPECT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp.back(), 'Z');
}

// Operations without a record to return answer with a small object that names what was done. Those
// that create something, including an import, answer 201 with the new record.
TEST_F(APIResourcesTest, AnswersConfirmationsAndCreatedStatuses) {
  const std::string ch = std::string("/api/v1/channels/") + kChannel;
  struct Case {
    const char* method;
    std::string target;
    std::optional<std::string> body;
    int status;
    json data;
  };
  // Selecting repeats the id from the path, and that id need not be a UUID. Window actions share
  // the general {"ok":true}.
  const Case cases[] = {
      {"POST", "/api/v1/channels/abc/select", {}, 200, {{"selected", "abc"}}},
      {"DELETE", ch, {}, 200, {{"deleted", true}}},
      {"POST", ch + "/send", R"({"text":"hello"})", 200, {{"sent", true}}},
      {"POST", "/api/v1/transcript/clear", {}, 200, {{"cleared", true}}},
      {"POST", "/api/v1/transcript/mark-read", {}, 200, {{"marked", true}}},
      {"POST", "/api/v1/automations/A1/trigger", {}, 200, {{"triggered", true}}},
      {"POST", "/api/v1/window/hide", {}, 200, {{"ok", true}}},
      {"PUT", "/api/v1/items/reorder", std::string(R"({"ids":[")") + kChannel + R"("]})", 200, {{"reordered", true}}},
      {"POST",
       "/api/v1/keywords",
       R"({"text":"fire"})",
       201,
       {{"id", "createKeyword"}, {"text", "createKeyword"}, {"shouldHighlight", false}, {"isSensitive", false}}},
      {"POST",
       "/api/v1/configurations/import",
       R"({"data":"e30=","name":"N"})",
       201,
       {{"id", "importConfiguration"},
        {"name", "importConfiguration"},
        {"channelCount", 0},
        {"automationCount", 0},
        {"keywordCount", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const Answer answer = request(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body["data"], c.data);
  }
}

// Two kinds of failure are covered: a data source that reports nothing found, for which the route
// supplies the message, and one that returns an error, whose own message is passed through.
TEST_F(APIResourcesTest, AnswersMissingThingsWithTheirOwnMessageAndDataSourceErrorsByKind) {
  for (const char* op : {"getItem", "getSelectedItem", "getChannel", "getSelectedChannel", "listChannelKeywords",
                         "getAutomation", "listAudioChannels", "getOSCDestination", "selectNextChannel"}) {
    // Makes the operation reply without a value instead of with an error, so the 404 and its text
    // have to come from the route.
    data->answerNone(op);
  }
  // The message repeats the id as it stood in the path. The "selected" routes have no id to name,
  // so they use a sentence of their own, and a keyword list reports the missing channel rather
  // than missing keywords.
  const std::pair<std::string, std::string> missing[] = {
      {"/api/v1/items/x1", "Item 'x1' not found"},
      {"/api/v1/items/selected", "No item is currently selected"},
      {"/api/v1/channels/x2", "Channel 'x2' not found"},
      {"/api/v1/channels/selected", "No channel is currently selected"},
      {"/api/v1/channels/x3/keywords", "Channel 'x3' not found"},
      {"/api/v1/automations/nope", "Automation 'nope' not found"},
      {"/api/v1/audio/devices/X/channels", "Audio device 'X' not found"},
      {"/api/v1/osc/destinations/D9", "OSC destination 'D9' not found"},
  };
  for (const auto& [target, message] : missing) {
    const Answer answer = request("GET", target);
    EXPECT_EQ(answer.status, 404) << target;
    EXPECT_EQ(answer.body["error"]["message"], message) << target;
  }
  // The wording speaks of an item although the path names channels, and clients receive it in this
  // form.
  EXPECT_EQ(request("POST", "/api/v1/channels/select/next").body["error"]["message"], "No item to select");

  data->failWith("deleteConfiguration", APIError::conflict("Cannot delete the active configuration"));
  data->failWith("updateChannel", APIError::notFound("Not found"));
  data->failWith("sendMIDI", APIError::badRequest("Unknown MIDI type: wobble"));
  // An error of no particular kind is answered as 400 with its text kept, as the import row below
  // expects.
  data->failWith("importConfiguration", APIError::other("The document is damaged"));
  data->failWith("deleteKeyword", APIError::notImplemented());
  struct Case {
    const char* method;
    std::string target;
    std::optional<std::string> body;
    int status;
    const char* code;
    const char* message;
  };
  // The unknown MIDI type and the damaged import data pass the body checks, so judging them is
  // left to the data source and its message reaches the client unchanged.
  const Case cases[] = {
      {"DELETE", "/api/v1/configurations/C1", {}, 409, "CONFLICT", "Cannot delete the active configuration"},
      {"PUT", "/api/v1/channels/x", "{}", 404, "NOT_FOUND", "Not found"},
      {"POST", "/api/v1/midi/send", R"({"type":"wobble","channel":0})", 400, "BAD_REQUEST",
       "Unknown MIDI type: wobble"},
      {"POST", "/api/v1/configurations/import", R"({"data":"!"})", 400, "BAD_REQUEST", "The document is damaged"},
      {"DELETE", "/api/v1/keywords/K1", {}, 501, "NOT_IMPLEMENTED", "This operation is not yet available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = request(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body["error"]["code"], c.code);
    EXPECT_EQ(answer.body["error"]["message"], c.message);
  }
}

// Unwraps an export: the outer "data" is the envelope that successful answers share, and the inner
// one holds the whole document as base64 text. Qt skips invalid base64 characters by default, so
// damaged text would show up in the JSON parse and not in the decoding.
json exportedDocument(const json& answer) {
  const std::string data = answer["data"]["data"];
  return json::parse(QByteArray::fromBase64(QByteArray::fromStdString(data)).toStdString());
}

// The fixture's server runs with default resource options, so its export must come without
// passwords. The second half turns the option on and calls the resources directly, without a
// server in between.
TEST_F(APIResourcesTest, ExportsKeepPasswordsOnlyForCallersTheServerAuthenticated) {
  const Answer open = request("GET", "/api/v1/configurations/C1/export");
  ASSERT_EQ(open.status, 200);
  EXPECT_EQ(open.body["data"]["name"], "Main");
  const json redacted = exportedDocument(open.body);
  EXPECT_EQ(redacted["channels"][0]["channel"]["name"], "Tower");
  // Searches the complete text, so a member whose name contains "Password" is found at any depth.
  // The name check just before shows that the document was not simply emptied.
  EXPECT_EQ(redacted.dump().find("Password"), std::string::npos) << redacted.dump();
  EXPECT_NE(open.body["data"]["note"].get<std::string>().find("Passwords are left out"), std::string::npos);
  // The reply as it came is a body the import takes: the note is ignored there.
  const Answer imported = request("POST", "/api/v1/configurations/import", open.body["data"].dump());
  EXPECT_EQ(imported.status, 201);
  EXPECT_EQ(data->calls().back().op, "importConfiguration");

  std::optional<HTTPResponse> answer;
  // The reply callback writes into a local variable, and the check follows at once, so the reply
  // has to arrive before handle returns.
  APIResources(APIResources::Options{true})
      .handle({APIResourceRoute::configurations, "GET", {"C1", "export"}, {}, {}}, *data,
              [&](HTTPResponse r) { answer = std::move(r); });
  ASSERT_TRUE(answer && answer->body);
  // Comparing the parsed documents requires the full content, passwords included, without
  // depending on spacing or key order.
  EXPECT_EQ(exportedDocument(json::parse(*answer->body)), json::parse(RecordingDataSource::kExportedDocument));
  // The note explains that passwords were left out, so it must be missing when they were kept.
  EXPECT_FALSE(json::parse(*answer->body)["data"].contains("note"));
}

TEST(APIResourcesDefaults, AFlashFallsBackToThePlainActionWhenTheDataSourceTakesNoValues) {
  // Overrides the reads and performAction and leaves the other operations to the base class, whose
  // defaults are what this test is about. Each method replies before it returns, with an empty
  // list, no value or a default record, so no server or event loop is needed.
  struct Plain : APIDataSource {
    std::vector<std::string> actions;
    void getStatus(Reply<APIStatus> r) override { r({}); }
    void listItems(Reply<std::vector<APICommunicationItem>> r) override { r({}); }
    void getItem(const std::string&, Reply<std::optional<APICommunicationItem>> r) override { r(std::nullopt); }
    void getSelectedItem(Reply<std::optional<APICommunicationItem>> r) override { r(std::nullopt); }
    void listChannels(Reply<std::vector<APIChannel>> r) override { r({}); }
    void getChannel(const std::string&, Reply<std::optional<APIChannel>> r) override { r(std::nullopt); }
    void getSelectedChannel(Reply<std::optional<APIChannel>> r) override { r(std::nullopt); }
    void listChannelKeywords(const std::string&, Reply<std::optional<std::vector<APIKeyword>>> r) override {
      r(std::nullopt);
    }
    void listGroups(Reply<std::vector<APIGroup>> r) override { r({}); }
    void getGroup(const std::string&, Reply<std::optional<APIGroup>> r) override { r(std::nullopt); }
    void listTranscript(const std::optional<std::string>&, const std::optional<Time>&, int, int,
                        Reply<APIPage<APITranscriptEntry>> r) override {
      r({});
    }
    void getTranscriptEntry(const std::string&, Reply<std::optional<APITranscriptEntry>> r) override {
      r(std::nullopt);
    }
    void listKeywords(Reply<std::vector<APIKeyword>> r) override { r({}); }
    void getKeyword(const std::string&, Reply<std::optional<APIKeyword>> r) override { r(std::nullopt); }
    void listAutomations(Reply<std::vector<APIAutomation>> r) override { r({}); }
    void getAutomation(const std::string&, Reply<std::optional<APIAutomation>> r) override { r(std::nullopt); }
    void listConfigurations(Reply<std::vector<APISessionConfiguration>> r) override { r({}); }
    void getActiveConfiguration(Reply<APISessionConfiguration> r) override { r({}); }
    void listAudioDevices(Reply<std::vector<APIAudioDevice>> r) override { r({}); }
    void listAudioChannels(const std::string&, Reply<std::optional<std::vector<APIAudioChannel>>> r) override {
      r(std::nullopt);
    }
    void performAction(const std::string& action, Done r) override {
      // Notes the action name, which is the one thing that tells the test how the flash arrived.
      actions.push_back(action);
      r({});
    }
  };
  Plain plain;
  std::optional<HTTPResponse> answer;
  // The request carries a repeat count, but the plain action has no place for it, so the value is
  // dropped and the window still flashes once asked.
  APIResources().handle({APIResourceRoute::window, "POST", {"flash"}, {}, std::string(R"({"repeats":3})")}, plain,
                        [&](HTTPResponse r) { answer = std::move(r); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Exactly one entry is expected, so the fallback must run once, under the name "flashWindow" and
  // not the "flash" of the path.
  EXPECT_EQ(plain.actions, std::vector<std::string>{"flashWindow"});

  // Writes the data source leaves out answer 501 once the request itself is sound.
  answer.reset();
  APIResources().handle({APIResourceRoute::createGroup, "POST", {}, {}, std::string(R"({"name":"G"})")}, plain,
                        [&](HTTPResponse r) { answer = std::move(r); });
  // The answer was emptied before this request, so a handler that never replied fails here instead
  // of passing on the reply to the flash.
  ASSERT_TRUE(answer);
  // The body is valid on purpose: a bad one would be refused with 400 before the missing write was
  // noticed.
  EXPECT_EQ(answer->status, 501);
}

}  // namespace
}  // namespace quorvel
