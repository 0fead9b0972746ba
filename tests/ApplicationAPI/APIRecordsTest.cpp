#include "ApplicationAPI/APIBodyReader.h"
#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIResponseRecords.h"
#include "ApplicationAPI/APITextRules.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <typename T>
std::string encoded(const T& value) {
  ordered_json j = value;
  return *APIJSON::encode(j);
}

TEST(APIRecords, WriteKeysInFieldOrderAndLeaveAbsentValuesOut) {
  APIChannel channel{"C", "Tower", std::nullopt, "local", std::nullopt, true, false, 3, std::nullopt};
  EXPECT_EQ(encoded(channel),
            R"({"id":"C","name":"Tower","sourceType":"local","typingEnabled":true,"isSelected":false,"unreadCount":3})");

  APIGroup group{"G", "All", {"A", "B"}, false, std::nullopt};
  EXPECT_EQ(encoded(group), R"({"id":"G","name":"All","channelIds":["A","B"],"shareOnNetwork":false})");

  APICommunicationItem item{"group", "G", "All", std::nullopt, group};
  const json written = json::parse(encoded(item));
  EXPECT_FALSE(written.contains("channel"));
  EXPECT_EQ(written["group"]["id"], "G");

  APIStatus status{"1.0", "Linux", 1.5, "Main", 2, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(encoded(status),
            R"({"version":"1.0","platform":"Linux","uptime":1.5,"activeConfigurationName":"Main","channelCount":2,"apiPort":0})");

  APIKeyword keyword{"K", "fire", false, std::nullopt, std::nullopt, true};
  EXPECT_EQ(encoded(keyword), R"({"id":"K","text":"fire","shouldHighlight":false,"isSensitive":true})");

  APIAutomation automation{"A", "Go", true, "cancelAndRestart", {"osc", {}, {}, {}, {}}, {}};
  EXPECT_EQ(encoded(automation),
            R"({"id":"A","name":"Go","enabled":true,"executionPolicy":"cancelAndRestart","trigger":{"type":"osc"},"actions":[]})");
}

TEST(APIRecords, ReadBackWhatTheyWriteAndRefuseMissingOrMistypedMembers) {
  APITranscriptEntry entry{"E", "C", "Tower", "go", "audio", false, true, "2025-03-01T14:05:09Z",
                           "2025-03-01T14:05:10Z", std::nullopt, std::nullopt, std::vector<std::string>{"Alarm"}};
  EXPECT_EQ(json::parse(encoded(entry)).get<APITranscriptEntry>(), entry);

  APICommunicationItem item = json::parse(R"({"type":"channel","id":"C","name":"n","channel":null,"x":1})");
  EXPECT_FALSE(item.channel);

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

TEST(APITextRules, TellsGoodTextFromBad) {
  struct Case {
    bool (*rule)(std::string_view);
    const char* text;
    bool good;
  };
  const Case cases[] = {
      {APITextRules::isBlank, " \t\u00a0\u2003", true},
      {APITextRules::isBlank, "\n", false},
      {APITextRules::isBlank, " a ", false},
      {APITextRules::isUuid, "0a1b2c3d-4e5f-4061-8728-394A5B6C7D8E", true},
      {APITextRules::isUuid, "{0a1b2c3d-4e5f-4061-8728-394a5b6c7d8e}", false},
      {APITextRules::isUuid, "0a1b2c3d4e5f40618728394a5b6c7d8e", false},
      {APITextRules::isColourText, " #a0B1c2\n", true},
      {APITextRules::isColourText, "A0B1C2", true},
      {APITextRules::isColourText, "#A0B1C", false},
      {APITextRules::isColourText, "##A0B1C2", false},
      {APITextRules::isActionTarget, "all", true},
      {APITextRules::isActionTarget, "dynamic:Tower", true},
      {APITextRules::isActionTarget, "dynamic:", false},
      {APITextRules::isActionTarget, "All", false},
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

  EXPECT_EQ(APITextRules::parseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(APITextRules::parseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(APITextRules::parseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(APITextRules::parseInt64("-"), std::nullopt);
  EXPECT_EQ(APITextRules::parseInt64(""), std::nullopt);
}

}  // namespace
}  // namespace quorvel
