/*
 * Checks the JSON forms of commands, server messages, payloads and events without starting a
 * server. Values are encoded and compared as whole text, so key order and left-out fields count,
 * and text is read back into values to check the other direction. Commands decode to an optional
 * that is empty when the text does not fit. The last test covers a value type that holds any kind
 * of JSON value.
 */
#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/AnyCodableValue.h"
#include "ApplicationAPI/WebSocketCommand.h"
#include "ApplicationAPI/WebSocketEvent.h"
#include "ApplicationAPI/WebSocketPayloads.h"
#include "ApplicationAPI/WebSocketServerMessage.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The ordered JSON type keeps keys in the order they were added, which the text comparisons rely
// on. A failed encoding throws from value() and fails the test.
std::string messageEncoded(const nlohmann::ordered_json& value) { return APIJSON::encode(value).value(); }

TEST(WebSocketMessages, CommandsAreReadStrictly) {
  struct Case {
    const char* text;
    std::optional<WebSocketCommand> expected;
  };
  // Unknown fields are ignored, and a null stream counts as absent. A stream of the wrong type
  // rejects the whole command, as does an action that is missing or not text. A missing stream
  // still decodes, which lets the channel answer with its own error.
  const Case cases[] = {
      {R"({"action":"subscribe","stream":"status","extra":1})", WebSocketCommand{"subscribe", "status", {}, {}}},
      {R"({"action":"subscribe","stream":null})", WebSocketCommand{"subscribe", {}, {}, {}}},
      {R"({"action":"filter","stream":"transcript","channelId":"A","automationId":"X"})",
       WebSocketCommand{"filter", "transcript", "A", "X"}},
      {R"({"action":5})", std::nullopt},
      {R"({"stream":"status"})", std::nullopt},
      {R"({"action":"subscribe","stream":3})", std::nullopt},
      {R"(["action"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WebSocketCommand::decode(c.text), c.expected) << c.text;
}

TEST(WebSocketMessages, ServerMessagesHaveTheirFixedForms) {
  EXPECT_EQ(messageEncoded(WebSocketServerMessage::welcome()),
            R"({"type":"welcome","message":"Connected to Quorvel WebSocket API",)"
            R"("streams":["transcript","status","automation","activity"]})");
  EXPECT_EQ(messageEncoded(WebSocketServerMessage::subscribed("transcript")), R"({"type":"subscribed","message":"transcript"})");
  EXPECT_EQ(messageEncoded(WebSocketServerMessage::error("Missing 'stream' field")),
            R"({"type":"error","message":"Missing 'stream' field"})");
  // Fields that are not set are left out, not written as null: a ping has neither message nor
  // streams.
  EXPECT_EQ(messageEncoded(WebSocketServerMessage::ping()), R"({"type":"ping"})");
  const auto read = nlohmann::json::parse(R"({"type":"filtered","message":"automation"})").get<WebSocketServerMessage>();
  EXPECT_EQ(read, WebSocketServerMessage::filtered("automation"));
}

TEST(WebSocketMessages, PayloadsAndEventsKeepTheirShapes) {
  EXPECT_EQ(messageEncoded(ClearedPayload{}), "{}");
  EXPECT_EQ(messageEncoded(ClearedPayload{"A"}), R"({"channelId":"A"})");
  EXPECT_EQ(messageEncoded(CompletedPayload{"X", "Lights", true}), R"({"automationId":"X","automationName":"Lights","success":true})");

  // Null event data is written out as null, unlike the channelId above, which disappears when it
  // is absent.
  const auto event = WebSocketEvent::make("status", "status.channelSelected", nullptr, "2025-01-31T09:15:02Z");
  EXPECT_EQ(messageEncoded(event),
            R"({"stream":"status","event":"status.channelSelected","data":null,"timestamp":"2025-01-31T09:15:02Z"})");
  EXPECT_EQ(nlohmann::json::parse(messageEncoded(event)).get<WebSocketEvent>(), event);
  // Without a time argument make() fills in the timestamp itself. Its value changes from run to
  // run, so only the length is checked.
  EXPECT_EQ(WebSocketEvent::make("a", "b", 1).timestamp.size(), 20u);
}

TEST(WebSocketMessages, AnyValueKeepsIntegersApartAndRoundTrips) {
  using V = AnyCodableValue;
  // A whole number has to come back as a 64-bit integer, while 3.5 below becomes a double and a
  // quoted 3 stays text.
  EXPECT_EQ(V::read(nlohmann::json::parse("3")).value(), V(std::int64_t{3}));
  EXPECT_EQ(V::read(nlohmann::json::parse("3.5")).value(), V(3.5));
  EXPECT_EQ(V::read(nlohmann::json::parse("\"3\"")).value(), V(std::string("3")));
  EXPECT_EQ(V::read(nlohmann::json::parse("true")).value(), V(true));
  EXPECT_EQ(V::read(nlohmann::json::parse(R"([1,"a",null])")).value(),
            V(V::Array{V(std::int64_t{1}), V(std::string("a")), V(nullptr)}));
  const auto original = nlohmann::json::parse(R"({"a":[1,2.5,{"b":false}],"c":null,"d":"x"})");
  // Both sides are compared as parsed JSON, so the order in which toJSON writes the keys does not
  // matter.
  EXPECT_EQ(nlohmann::json::parse(V::read(original).value().toJSON().dump()), original);
  // Binary exists only inside the JSON library and has no form in JSON text, so read gives an
  // empty result.
  EXPECT_FALSE(V::read(nlohmann::json::binary({1, 2})));
}

}  // namespace
}  // namespace quorvel
