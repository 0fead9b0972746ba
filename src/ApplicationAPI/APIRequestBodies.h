#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The JSON bodies that the local API's requests carry. Each record reads itself with
// from_json (strict: exact keys, exact JSON types, required members present; unknown keys
// ignored; failures throw APIBodyError) and is handed on to the data source as it is.
// `problem` gives the 400 message of a decoded record that the route refuses (blank names,
// ranges, identifier syntax, sizes), or none.

struct APICreateChannel {
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> speechLocale;
  std::optional<bool> typingEnabled;
};

struct APIUpdateChannel {
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> speechLocale;
  std::optional<bool> typingEnabled;
  // "color": null asks to remove the colour (absent leaves it as it is).
  bool removeColor = false;
};

struct APISendText {
  std::string text;
};

struct APICreateGroup {
  std::string name;
  std::optional<std::vector<std::string>> channelIds;
  std::optional<bool> shareOnNetwork;
};

struct APIUpdateGroup {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> channelIds;
  std::optional<bool> shareOnNetwork;
};

struct APIReorderItems {
  std::vector<std::string> ids;
};

struct APICreateKeyword {
  std::string text;
  std::optional<bool> shouldHighlight;
  std::optional<std::string> highlightColor;
  std::optional<std::string> replacementText;
  std::optional<bool> isSensitive;
};

struct APIUpdateKeyword {
  std::optional<std::string> text;
  std::optional<bool> shouldHighlight;
  std::optional<std::string> highlightColor;
  std::optional<std::string> replacementText;
  std::optional<bool> isSensitive;
};

struct APIAutomationTrigger {
  std::string type;
  std::optional<std::string> channelId;
  std::optional<std::vector<std::string>> keywords;
  std::optional<bool> triggerEarly;
  std::optional<std::string> path;
};

struct APIAutomationAction {
  std::string type;
  std::optional<double> delay;
  std::optional<std::string> text;
  std::optional<double> duration;
  std::optional<std::int64_t> repeats;
  std::optional<std::string> targetChannelId;
  std::optional<std::string> target;
  std::optional<std::string> method;
  std::optional<std::string> url;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<double> timeout;
};

struct APICreateAutomation {
  std::string name;
  std::optional<bool> enabled;
  std::optional<std::string> executionPolicy;
  APIAutomationTrigger trigger;
  std::vector<APIAutomationAction> actions;
};

struct APIUpdateAutomation {
  std::optional<std::string> name;
  std::optional<bool> enabled;
  std::optional<std::string> executionPolicy;
  std::optional<APIAutomationTrigger> trigger;
  std::optional<std::vector<APIAutomationAction>> actions;
};

// The body of creating a configuration and of renaming one.
struct APIConfigurationName {
  std::string name;
};
using APICreateConfiguration = APIConfigurationName;
using APIUpdateConfiguration = APIConfigurationName;

struct APIImportConfiguration {
  std::string data;
  std::optional<std::string> name;
};

struct APIFlashWindow {
  std::optional<double> duration;
  std::optional<std::string> text;
  std::optional<std::int64_t> repeats;
};

struct APIUpdateOSCServer {
  std::optional<bool> isEnabled;
  std::optional<std::int64_t> receivePort;
};

struct APICreateOSCDestination {
  std::string name;
  std::string host;
  std::int64_t port = 0;
  std::optional<bool> isEnabled;
};

struct APIUpdateOSCDestination {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  std::optional<bool> isEnabled;
};

struct APIOSCArgument {
  std::string type;
  std::string value;
};

struct APISendOSC {
  std::optional<std::string> destinationId;
  std::string addressPattern;
  std::optional<std::vector<APIOSCArgument>> arguments;
};

struct APISendMIDI {
  std::optional<std::string> deviceId;
  std::string type;
  std::int64_t channel = 0;
  std::optional<std::int64_t> note;
  std::optional<std::int64_t> velocity;
  std::optional<std::int64_t> controller;
  std::optional<std::int64_t> value;
  std::optional<std::int64_t> program;
};

// The body of clearing or marking read the transcript: an object of texts.
using APIStringMap = std::map<std::string, std::string>;

#define QUORVEL_API_REQUEST(T)                       \
  void from_json(const nlohmann::json& j, T& value); \
  std::optional<std::string> problem(const T& value);

QUORVEL_API_REQUEST(APICreateChannel)
QUORVEL_API_REQUEST(APIUpdateChannel)
QUORVEL_API_REQUEST(APISendText)
QUORVEL_API_REQUEST(APICreateGroup)
QUORVEL_API_REQUEST(APIUpdateGroup)
QUORVEL_API_REQUEST(APIReorderItems)
QUORVEL_API_REQUEST(APICreateKeyword)
QUORVEL_API_REQUEST(APIUpdateKeyword)
QUORVEL_API_REQUEST(APIAutomationTrigger)
QUORVEL_API_REQUEST(APIAutomationAction)
QUORVEL_API_REQUEST(APICreateAutomation)
QUORVEL_API_REQUEST(APIUpdateAutomation)
QUORVEL_API_REQUEST(APIConfigurationName)
QUORVEL_API_REQUEST(APIImportConfiguration)
QUORVEL_API_REQUEST(APIFlashWindow)
QUORVEL_API_REQUEST(APIUpdateOSCServer)
QUORVEL_API_REQUEST(APICreateOSCDestination)
QUORVEL_API_REQUEST(APIUpdateOSCDestination)
QUORVEL_API_REQUEST(APIOSCArgument)
QUORVEL_API_REQUEST(APISendOSC)
QUORVEL_API_REQUEST(APISendMIDI)

#undef QUORVEL_API_REQUEST

// A trigger and its actions are also what an automation is answered with.
void to_json(nlohmann::ordered_json& j, const APIAutomationTrigger& value);
void to_json(nlohmann::ordered_json& j, const APIAutomationAction& value);

// The string-map body; fails (APIBodyError) unless every member is text.
APIStringMap readStringMap(const nlohmann::json& j);

}  // namespace quorvel
