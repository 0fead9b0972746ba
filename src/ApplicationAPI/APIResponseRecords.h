#pragma once

#include "ApplicationAPI/APIRequestBodies.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The records the local API answers with. Each writes itself with to_json (keys in field
// order, optional members only when they hold a value, never null) and reads itself back
// with from_json by the same strict rules as the request bodies. Ids are canonical upper-case
// UUID text, times "YYYY-MM-DDTHH:MM:SSZ", colours "#RRGGBB".

struct APIStatus {
  std::string version;
  std::string platform;
  std::string activeConfigurationName;
  std::int64_t channelCount = 0;
  std::int64_t apiPort = 0;
  std::optional<std::int64_t> oscPort;
  std::optional<std::int64_t> networkBroadcastPort;
  // Seconds since the start, written last: the published answer appends it to the rest.
  double uptime = 0;
  bool operator==(const APIStatus&) const = default;
};

struct APIKeyword {
  std::string id;
  std::string text;
  bool shouldHighlight = false;
  std::optional<std::string> highlightColor;
  std::optional<std::string> replacementText;
  bool isSensitive = false;
  bool operator==(const APIKeyword&) const = default;
};

struct APIChannel {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  // "local" or "network".
  std::string sourceType;
  std::optional<std::string> speechLocale;
  bool typingEnabled = false;
  bool isSelected = false;
  std::int64_t unreadCount = 0;
  std::optional<std::vector<APIKeyword>> keywords;
  // Set while a local channel is not simply running: "reconnecting", "waitingForDevice",
  // "waitingForMemory", "noInput" (running, but its input delivers nothing) or "failed".
  std::optional<std::string> state;
  bool operator==(const APIChannel&) const = default;
};

struct APIGroup {
  std::string id;
  std::string name;
  std::vector<std::string> channelIds;
  bool shareOnNetwork = false;
  // Absent when the group has none (never empty).
  std::optional<std::vector<APIKeyword>> keywords;
  // Only in the answer to a write that left out member ids naming no channel.
  std::optional<std::string> note;
  bool operator==(const APIGroup&) const = default;
};

struct APICommunicationItem {
  // "channel" or "group"; exactly the matching record is present.
  std::string type;
  std::string id;
  std::string name;
  std::optional<APIChannel> channel;
  std::optional<APIGroup> group;
  bool operator==(const APICommunicationItem&) const = default;
};

struct APITranscriptEntry {
  std::string id;
  std::string channelId;
  std::optional<std::string> channelName;
  std::string text;
  // "audio", "typed" or "automation".
  std::string source;
  bool inProgress = false;
  bool hasBeenSeen = false;
  std::string date;
  std::optional<std::string> completeDate;
  std::optional<std::string> seenDate;
  std::optional<std::string> translatedText;
  std::optional<std::vector<std::string>> triggeredAutomations;
  bool operator==(const APITranscriptEntry&) const = default;
};

struct APIAutomation {
  std::string id;
  std::string name;
  bool enabled = false;
  // "cancelAndRestart" or "ignoreIfRunning".
  std::string executionPolicy;
  APIAutomationTrigger trigger;
  std::vector<APIAutomationAction> actions;
};

struct APISessionConfiguration {
  std::string id;
  std::string name;
  std::int64_t channelCount = 0;
  std::int64_t automationCount = 0;
  std::int64_t keywordCount = 0;
  // Only in the answer to an import that left something out.
  std::optional<std::string> note;
  bool operator==(const APISessionConfiguration&) const = default;
};

struct APIExportConfiguration {
  std::string name;
  // The configuration document as Base64 text.
  std::string data;
  // Only while the export leaves the passwords out.
  std::optional<std::string> note;
  bool operator==(const APIExportConfiguration&) const = default;
};

struct APIAudioDevice {
  std::string id;
  std::string name;
  std::optional<std::string> manufacturer;
  std::int64_t channelCount = 0;
  bool operator==(const APIAudioDevice&) const = default;
};

struct APIAudioChannel {
  std::int64_t index = 0;
  std::optional<std::string> label;
  bool operator==(const APIAudioChannel&) const = default;
};

struct APIMIDIDevice {
  std::string id;
  std::string name;
  std::optional<std::string> manufacturer;
  bool isInput = false;
  bool isOutput = false;
  bool operator==(const APIMIDIDevice&) const = default;
};

// One transport of the OSC server; one that could not open says why.
struct APIOSCServerHalf {
  bool isEnabled = false;
  bool isListening = false;
  std::optional<std::string> error;
  bool operator==(const APIOSCServerHalf&) const = default;
};

struct APIOSCServerConfig {
  bool isEnabled = false;
  std::int64_t receivePort = 0;
  // The server's state; the application always tells it, a data source that runs no server leaves it out.
  std::optional<bool> isListening;
  std::optional<bool> isStarting;
  std::optional<APIOSCServerHalf> udp;
  std::optional<APIOSCServerHalf> tcp;
  bool operator==(const APIOSCServerConfig&) const = default;
};

struct APIOSCDestination {
  std::string id;
  std::string name;
  std::string host;
  std::int64_t port = 0;
  bool isEnabled = false;
  bool operator==(const APIOSCDestination&) const = default;
};

struct APINetworkStatus {
  bool isEnabled = false;
  std::int64_t port = 0;
  std::int64_t connectedPeers = 0;
  bool operator==(const APINetworkStatus&) const = default;
};

struct APIActivityEntry {
  std::string id;
  std::string timestamp;
  std::string category;
  std::string direction;
  std::string summary;
  bool operator==(const APIActivityEntry&) const = default;
};

#define QUORVEL_API_RECORD(T)                        \
  void from_json(const nlohmann::json& j, T& value); \
  void to_json(nlohmann::ordered_json& j, const T& value);

QUORVEL_API_RECORD(APIStatus)
QUORVEL_API_RECORD(APIKeyword)
QUORVEL_API_RECORD(APIChannel)
QUORVEL_API_RECORD(APIGroup)
QUORVEL_API_RECORD(APICommunicationItem)
QUORVEL_API_RECORD(APITranscriptEntry)
QUORVEL_API_RECORD(APIAutomation)
QUORVEL_API_RECORD(APISessionConfiguration)
QUORVEL_API_RECORD(APIExportConfiguration)
QUORVEL_API_RECORD(APIAudioDevice)
QUORVEL_API_RECORD(APIAudioChannel)
QUORVEL_API_RECORD(APIMIDIDevice)
QUORVEL_API_RECORD(APIOSCServerHalf)
QUORVEL_API_RECORD(APIOSCServerConfig)
QUORVEL_API_RECORD(APIOSCDestination)
QUORVEL_API_RECORD(APINetworkStatus)
QUORVEL_API_RECORD(APIActivityEntry)

#undef QUORVEL_API_RECORD

}  // namespace quorvel
