/*
 * Checks the layer between API text and C++ values: records written to and read from JSON, the
 * body reader, the decoder's error texts and nesting limit, and the text rules for fields. Written
 * records are compared as exact strings, so key order and left-out members are part of what is
 * tested. Reading them back must give an equal record, and input that does not fit must raise
 * APIBodyError. Most other checks are tables of input and expected result.
 */
#include "ApplicationAPI/APIBodyReader.h"
#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIResponseRecords.h"
#include "ApplicationAPI/APITextRules.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The value goes through ordered_json because plain nlohmann json sorts its keys by name, which
// would hide the field order that the tests compare.
template <typename T>
std::string encoded(const T& value) {
  ordered_json j = value;
  return *APIJSON::encode(j);
}

TEST(APIRecords, WriteKeysInFieldOrderAndLeaveAbsentValuesOut) {
  APIChannel channel{"C", "Tower", std::nullopt, "local", std::nullopt, true, false, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(encoded(channel),
            R"({"id":"C","name":"Tower","sourceType":"local","typingEnabled":true,"isSelected":false,"unreadCount":3})");

  // A false flag is still written, and so is an empty list further down. Just an optional without
  // a value disappears from the text.
  APIGroup group{"G", "All", {"A", "B"}, false, std::nullopt, std::nullopt};
  EXPECT_EQ(encoded(group), R"({"id":"G","name":"All","channelIds":["A","B"],"shareOnNetwork":false})");
  APIGroup noted = group;
  noted.note = "1 member left out";
  EXPECT_EQ(encoded(noted),
            R"({"id":"G","name":"All","channelIds":["A","B"],"shareOnNetwork":false,"note":"1 member left out"})");
  EXPECT_EQ(json::parse(encoded(noted)).get<APIGroup>(), noted);

  APICommunicationItem item{"group", "G", "All", std::nullopt, group};
  const json written = json::parse(encoded(item));
  EXPECT_FALSE(written.contains("channel"));
  EXPECT_EQ(written["group"]["id"], "G");

  // The zero port must appear as "apiPort":0, since zero is a value here and not a sign of
  // absence. The automation name, which has no value, is left out.
  APIStatus status{"1.0", "Linux", "Main", 2, 0, std::nullopt, 9000, 1.5};
  EXPECT_EQ(encoded(status),
            R"({"version":"1.0","platform":"Linux","activeConfigurationName":"Main","channelCount":2,"apiPort":0,)"
            R"("networkBroadcastPort":9000,"uptime":1.5})");
  EXPECT_EQ(json::parse(encoded(status)).get<APIStatus>(), status);

  APIOSCServerConfig server{true, 9000, false, true, APIOSCServerHalf{true, false, "in use"},
                            APIOSCServerHalf{false, false, std::nullopt}};
  EXPECT_EQ(encoded(server),
            R"({"isEnabled":true,"receivePort":9000,"isListening":false,"isStarting":true,)"
            R"("udp":{"isEnabled":true,"isListening":false,"error":"in use"},"tcp":{"isEnabled":false,"isListening":false}})");
  EXPECT_EQ(json::parse(encoded(server)).get<APIOSCServerConfig>(), server);
  // A default configuration writes two members. The listening and starting flags and both halves
  // are optional, so unset is told apart from false.
  EXPECT_EQ(encoded(APIOSCServerConfig{}), R"({"isEnabled":false,"receivePort":0})");

  APIKeyword keyword{"K", "fire", false, std::nullopt, std::nullopt, true};
  EXPECT_EQ(encoded(keyword), R"({"id":"K","text":"fire","shouldHighlight":false,"isSensitive":true})");

  // The trigger's empty members vanish and leave its type alone, while the empty action list stays
  // as [].
  APIAutomation automation{"A", "Go", true, "cancelAndRestart", {"osc", {}, {}, {}, {}}, {}};
  EXPECT_EQ(encoded(automation),
            R"({"id":"A","name":"Go","enabled":true,"executionPolicy":"cancelAndRestart","trigger":{"type":"osc"},"actions":[]})");
}

TEST(APIRecords, ReadBackWhatTheyWriteAndRefuseMissingOrMistypedMembers) {
  APITranscriptEntry entry{"E", "C", "Tower", "go", "audio", false, true, "2025-03-01T14:05:09Z",
                           "2025-03-01T14:05:10Z", std::nullopt, std::nullopt, std::vector<std::string>{"Alarm"}};
  EXPECT_EQ(json::parse(encoded(entry)).get<APITranscriptEntry>(), entry);

  // An explicit null reads as an absent member, and the unknown member x is ignored instead of
  // refused.
  APICommunicationItem item = json::parse(R"({"type":"channel","id":"C","name":"n","channel":null,"x":1})");
  EXPECT_FALSE(item.channel);

  // In turn: a required name that is missing, one that is null, a nested group without its own
  // required members, and an array where an object belongs. Null is thus accepted for optional
  // members but not for required ones.
  const char* refused[] = {
      R"({"type":"channel","id":"C"})",
      R"({"type":"channel","id":"C","name":null})",
      R"({"type":"channel","id":"C","name":"n","group":{"id":"G"}})",
      R"([1])",
  };
  for (const char* text : refused) {
    EXPECT_THROW((void)json::parse(text).get<APICommunicationItem>(), APIBodyError) << text;
  }
  EXPECT_THROW((void)json::parse(R"({"index":1.5})").get<APIAudioChannel>(), APIBodyError);
}

TEST(APIBodyReader, ReadsWholeNumbersWrittenAsFloatsAsIntegers) {
  // The JSON parser stores 3.0 and -2e0 as floating-point numbers, so the reader has to convert
  // them. 2.5 is refused rather than rounded, and 1e19 is whole but beyond a signed 64-bit
  // integer, whose largest value is about 9.22e18.
  const json body = json::parse(R"({"a":3.0,"b":-2e0,"c":2.5,"d":1e19,"e":7})");
  const APIBodyReader reader(body);
  EXPECT_EQ(reader.requiredInt("a"), 3);
  EXPECT_EQ(reader.optionalInt("b"), -2);
  EXPECT_EQ(reader.requiredInt("e"), 7);
  EXPECT_THROW((void)reader.requiredInt("c"), APIBodyError);
  EXPECT_THROW((void)reader.requiredInt("d"), APIBodyError);
}

TEST(APIJSON, SaysWhatIsWrongWithATextAndWhereInPlainWords) {
  struct Case {
    std::string text;
    std::string description;
  };
  const Case cases[] = {
      {R"({"name":"x")", "the text ends before the JSON value is complete (line 1, column 12)"},
      {R"({"a":tru})", "unexpected '}' at line 1, column 9"},
      {"[1,\n2,]", "unexpected ']' at line 2, column 3"},
      {R"({"a" 1})", "unexpected '1' at line 1, column 6"},
      {"[1] 2", "unexpected '2' at line 1, column 5"},
      {"\"a\x01\"", "unexpected byte 0x01 at line 1, column 3"},
      {"  ", "the body holds no JSON value"},
      {std::string(65, '['), "the value is nested more than 64 levels deep (at line 1, column 65)"},
      {"{\"a\":\n" + std::string(70, '{'), "the value is nested more than 64 levels deep (at line 2, column 64)"},
  };
  for (const auto& c : cases) {
    std::string description;
    EXPECT_FALSE(APIJSON::decode(c.text, &description)) << c.text;
    EXPECT_EQ(description, c.description) << c.text;
    // The JSON library's own exception text must not reach callers.
    EXPECT_EQ(description.find("json.exception"), std::string::npos);
  }
}

TEST(APIJSON, CountsOnlyTheBracketsOutsideStringsTowardsTheNestingLimit) {
  // Exactly 64 levels are still accepted; the table above shows that the 65th is refused.
  const std::string limit = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(APIJSON::decode(limit));
  // The escaped quote does not end the string, so the braces after it must not count either.
  const std::string quoted = R"({"text":")" + std::string(1000, '[') + R"(\"{{{"})";
  ASSERT_TRUE(APIJSON::decode(quoted));
  // The result is the zero-based offset of the first bracket beyond the limit: with ten braces and
  // a limit of 9, that is offset 9. Closing brackets lower the depth again, so three siblings
  // inside one array stay at depth 2.
  EXPECT_EQ(APIJSON::firstTooDeep(std::string(10, '{'), 9), 9u);
  EXPECT_EQ(APIJSON::firstTooDeep("[[],[],[]]", 2), std::nullopt);
}

TEST(APITextRules, TellsGoodTextFromBad) {
  struct Case {
    bool (*rule)(std::string_view);
    const char* text;
    bool good;
  };
  // Blank covers the tab, the no-break space and the em space, but not a line break, which is why
  // a name of "\n" is accepted elsewhere. A UUID needs its hyphens, takes either letter case and
  // allows no braces. The URL rule lets a placeholder stand in the host; automations refuse that
  // separately, with a message of their own.
  const Case cases[] = {
      {APITextRules::isBlank, " \t\u00a0\u2003", true},
      {APITextRules::isBlank, "\n", false},
      {APITextRules::isBlank, " a ", false},
      {APITextRules::isUuid, "0a1b2c3d-4e5f-4061-8728-394A5B6C7D8E", true},
      {APITextRules::isUuid, "{0a1b2c3d-4e5f-4061-8728-394a5b6c7d8e}", false},
      {APITextRules::isUuid, "0a1b2c3d4e5f40618728394a5b6c7d8e", false},
      {APITextRules::isActionTarget, "all", true},
      {APITextRules::isActionTarget, "dynamic:Tower", true},
      {APITextRules::isActionTarget, "dynamic:", true},
      {APITextRules::isActionTarget, "All", true},
      {APITextRules::isActionTarget, "SELECTED", true},
      {APITextRules::isActionTarget, "Dynamic:Tower", true},
      {APITextRules::isActionTarget, "everyone", false},
      {APITextRules::isWebURL, "http://127.0.0.1:9999/hit?v={value}", true},
      {APITextRules::isWebURL, "http://host/{path}", true},
      {APITextRules::isWebURL, "https://{host}:8443/a", true},
      {APITextRules::isWebURL, "file:///{path}", false},
      {APITextRules::isWebURL, "https://example.test:8443/a?b=c", true},
      {APITextRules::isWebURL, "HTTP://example.test", true},
      {APITextRules::isWebURL, "file:///etc/passwd", false},
      {APITextRules::isWebURL, "http:///nohost", false},
      {APITextRules::isWebURL, "http://a b/", false},
      {APITextRules::isHeaderName, "X-Api-Key", true},
      {APITextRules::isHeaderName, "Bad Name", false},
      {APITextRules::isHeaderValue, "a\tb", true},
      {APITextRules::isHeaderValue, "a\r\nb", false},
      {APITextRules::isInt32Text, "-2147483648", true},
      {APITextRules::isInt32Text, "2147483648", false},
      {APITextRules::isInt32Text, "+7", true},
      {APITextRules::isInt32Text, "7 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.text), c.good) << c.text;

  // Both ends of the 64-bit range are read exactly, and one step past the upper end gives no value
  // instead of wrapping around. A lone sign or an empty text is no number.
  EXPECT_EQ(APITextRules::parseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(APITextRules::parseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(APITextRules::parseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(APITextRules::parseInt64("-"), std::nullopt);
  EXPECT_EQ(APITextRules::parseInt64(""), std::nullopt);
}

}  // namespace
}  // namespace quorvel
