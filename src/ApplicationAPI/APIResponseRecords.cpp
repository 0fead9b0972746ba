/*
 * Converts the API's answer records to JSON and back, field by field. Writing goes into an ordered
 * JSON object, so the order of statements in each to_json is the order of the keys in the answer,
 * and an optional member without a value leaves its key out. Reading goes through APIBodyReader;
 * nested records and lists pass through helpers that check their shape and then call the record's
 * own from_json, so one item can reach down through its channel to that channel's keywords. A new
 * field needs a line in both directions, and the two must agree on whether it is required.
 */
#include "ApplicationAPI/APIResponseRecords.h"

#include "ApplicationAPI/APIBodyReader.h"

namespace quorvel {

namespace {

using OJ = nlohmann::ordered_json;

// Reads nested records and lists of them at `path`, so errors name where they are.
template <typename T>
T nested(const nlohmann::json& value, const std::string& path) {
  (void)APIBodyReader(value, path);  // object check with the path in its message
  T out;
  from_json(value, out);
  return out;
}

// Keeps the array's order and stops at the first element that fails, so a partial list is not
// returned. The index counts from zero: with path "actions", a third element that is not an object
// is reported at "actions[2]".
template <typename T>
std::vector<T> nestedList(const nlohmann::json& value, const std::string& path) {
  if (!value.is_array()) throw APIBodyError("Type mismatch at '" + path + "': expected an array.");
  std::vector<T> out;
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(nested<T>(value[i], path + "[" + std::to_string(i) + "]"));
  return out;
}

// Absent and empty stay apart: with no member to read the result is nullopt, while [] gives a
// vector with nothing in it.
template <typename T>
std::optional<std::vector<T>> optionalList(const APIBodyReader& r, const char* key) {
  const auto* value = r.optionalMember(key);
  if (!value) return std::nullopt;
  return nestedList<T>(*value, r.pathOf(key));
}

template <typename T>
std::optional<T> optionalRecord(const APIBodyReader& r, const char* key) {
  const auto* value = r.optionalMember(key);
  if (!value) return std::nullopt;
  return nested<T>(*value, r.pathOf(key));
}

// Tests whether the optional holds something, not what it holds. An isListening of false or an
// empty triggeredAutomations list is therefore written, as false and []. Despite its name it also
// serves plain strings, numbers and booleans.
template <typename T>
void putRecord(OJ& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

// Starts from an explicit array because a default-constructed JSON value is null: a list without
// items would otherwise go out as null, not as [].
template <typename T>
OJ listOf(const std::vector<T>& items) {
  OJ out = OJ::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// A list that is present but empty is written as []; a data source that wants the key left out
// must pass nullopt.
template <typename T>
void putList(OJ& j, const char* key, const std::optional<std::vector<T>>& items) {
  if (items) j[key] = listOf(*items);
}

// Takes whole numbers as well as fractions, so an uptime of 5 reads as 5.0. A boolean or a quoted
// "5" is refused.
double requiredNumber(const APIBodyReader& r, const char* key) {
  const auto& value = r.requiredMember(key);
  if (!value.is_number()) throw APIBodyError("Type mismatch at '" + r.pathOf(key) + "': expected a number.");
  return value.get<double>();
}

}  // namespace

void from_json(const nlohmann::json& j, APIStatus& v) {
  APIBodyReader r(j);
  // The braces fill APIStatus by position, so this order must follow the field order in the
  // struct. Swapping two strings, such as version and platform, would still compile and silently
  // exchange their values. The reads run left to right, and v is assigned only after the last one
  // succeeds. The other from_json functions that assign a braced list depend on the same rule.
  v = {r.requiredString("version"),      r.requiredString("platform"),   r.requiredString("activeConfigurationName"),
       r.requiredInt("channelCount"),     r.requiredInt("apiPort"),       r.optionalInt("oscPort"),
       r.optionalInt("networkBroadcastPort"), requiredNumber(r, "uptime")};
}
void to_json(OJ& j, const APIStatus& v) {
  j = OJ{{"version", v.version},
         {"platform", v.platform},
         {"activeConfigurationName", v.activeConfigurationName},
         {"channelCount", v.channelCount},
         {"apiPort", v.apiPort}};
  // A braced list cannot leave a key out, so the optional ports are added in a separate step,
  // after apiPort and before uptime.
  putRecord(j, "oscPort", v.oscPort);
  putRecord(j, "networkBroadcastPort", v.networkBroadcastPort);
  j["uptime"] = v.uptime;
}

void from_json(const nlohmann::json& j, APIKeyword& v) {
  APIBodyReader r(j);
  v = {r.requiredString("id"),           r.requiredString("text"),
       r.requiredBool("shouldHighlight"), r.optionalString("highlightColor"),
       r.optionalString("replacementText"), r.requiredBool("isSensitive")};
}
void to_json(OJ& j, const APIKeyword& v) {
  j = OJ{{"id", v.id}, {"text", v.text}, {"shouldHighlight", v.shouldHighlight}};
  putRecord(j, "highlightColor", v.highlightColor);
  putRecord(j, "replacementText", v.replacementText);
  j["isSensitive"] = v.isSensitive;
}

void from_json(const nlohmann::json& j, APIChannel& v) {
  APIBodyReader r(j);
  // Filled member by member, so a read that throws leaves the earlier fields of v already changed.
  // Callers should drop the record then, as nested does: its local copy goes away with the
  // exception.
  v.id = r.requiredString("id");
  v.name = r.requiredString("name");
  v.color = r.optionalString("color");
  v.sourceType = r.requiredString("sourceType");
  v.speechLocale = r.optionalString("speechLocale");
  v.typingEnabled = r.requiredBool("typingEnabled");
  v.isSelected = r.requiredBool("isSelected");
  v.unreadCount = r.requiredInt("unreadCount");
  v.keywords = optionalList<APIKeyword>(r, "keywords");
  v.state = r.optionalString("state");
}
void to_json(OJ& j, const APIChannel& v) {
  j = OJ{{"id", v.id}, {"name", v.name}};
  putRecord(j, "color", v.color);
  j["sourceType"] = v.sourceType;
  putRecord(j, "speechLocale", v.speechLocale);
  j["typingEnabled"] = v.typingEnabled;
  j["isSelected"] = v.isSelected;
  j["unreadCount"] = v.unreadCount;
  putList(j, "keywords", v.keywords);
  putRecord(j, "state", v.state);
}

void from_json(const nlohmann::json& j, APIGroup& v) {
  APIBodyReader r(j);
  v.id = r.requiredString("id");
  v.name = r.requiredString("name");
  v.channelIds = r.requiredStringList("channelIds");
  v.shareOnNetwork = r.requiredBool("shareOnNetwork");
  v.keywords = optionalList<APIKeyword>(r, "keywords");
  v.note = r.optionalString("note");
}
void to_json(OJ& j, const APIGroup& v) {
  // channelIds is written even when empty, as [], because the reader requires the key.
  j = OJ{{"id", v.id}, {"name", v.name}, {"channelIds", v.channelIds}, {"shareOnNetwork", v.shareOnNetwork}};
  putList(j, "keywords", v.keywords);
  putRecord(j, "note", v.note);
}

void from_json(const nlohmann::json& j, APICommunicationItem& v) {
  APIBodyReader r(j);
  v.type = r.requiredString("type");
  v.id = r.requiredString("id");
  v.name = r.requiredString("name");
  // The records are read independently of type, and either may be absent. One that is present is
  // read in full, so a channel without its sourceType fails the whole item.
  v.channel = optionalRecord<APIChannel>(r, "channel");
  v.group = optionalRecord<APIGroup>(r, "group");
}
void to_json(OJ& j, const APICommunicationItem& v) {
  j = OJ{{"type", v.type}, {"id", v.id}, {"name", v.name}};
  putRecord(j, "channel", v.channel);
  putRecord(j, "group", v.group);
}

void from_json(const nlohmann::json& j, APITranscriptEntry& v) {
  APIBodyReader r(j);
  v.id = r.requiredString("id");
  v.channelId = r.requiredString("channelId");
  v.channelName = r.optionalString("channelName");
  v.text = r.requiredString("text");
  v.source = r.requiredString("source");
  v.inProgress = r.requiredBool("inProgress");
  v.hasBeenSeen = r.requiredBool("hasBeenSeen");
  // Dates stay text in both directions; nothing here parses them.
  v.date = r.requiredString("date");
  v.completeDate = r.optionalString("completeDate");
  v.seenDate = r.optionalString("seenDate");
  v.translatedText = r.optionalString("translatedText");
  v.triggeredAutomations = r.optionalStringList("triggeredAutomations");
}
void to_json(OJ& j, const APITranscriptEntry& v) {
  j = OJ{{"id", v.id}, {"channelId", v.channelId}};
  putRecord(j, "channelName", v.channelName);
  j["text"] = v.text;
  j["source"] = v.source;
  j["inProgress"] = v.inProgress;
  j["hasBeenSeen"] = v.hasBeenSeen;
  j["date"] = v.date;
  putRecord(j, "completeDate", v.completeDate);
  putRecord(j, "seenDate", v.seenDate);
  putRecord(j, "translatedText", v.translatedText);
  putRecord(j, "triggeredAutomations", v.triggeredAutomations);
}

void from_json(const nlohmann::json& j, APIAutomation& v) {
  APIBodyReader r(j);
  v.id = r.requiredString("id");
  v.name = r.requiredString("name");
  v.enabled = r.requiredBool("enabled");
  v.executionPolicy = r.requiredString("executionPolicy");
  // Both members are required: an automation without actions has to say [] rather than leave the
  // key out.
  v.trigger = nested<APIAutomationTrigger>(r.requiredMember("trigger"), "trigger");
  v.actions = nestedList<APIAutomationAction>(r.requiredMember("actions"), "actions");
}
void to_json(OJ& j, const APIAutomation& v) {
  j = OJ{{"id", v.id}, {"name", v.name}, {"enabled", v.enabled}, {"executionPolicy", v.executionPolicy}};
  j["trigger"] = v.trigger;
  j["actions"] = listOf(v.actions);
}

void from_json(const nlohmann::json& j, APISessionConfiguration& v) {
  APIBodyReader r(j);
  // The three counts share one type, so only their position in this list keeps them apart.
  v = {r.requiredString("id"),          r.requiredString("name"),         r.requiredInt("channelCount"),
       r.requiredInt("automationCount"), r.requiredInt("keywordCount"), r.optionalString("note")};
}
void to_json(OJ& j, const APISessionConfiguration& v) {
  j = OJ{{"id", v.id},
         {"name", v.name},
         {"channelCount", v.channelCount},
         {"automationCount", v.automationCount},
         {"keywordCount", v.keywordCount}};
  putRecord(j, "note", v.note);
}

void from_json(const nlohmann::json& j, APIExportConfiguration& v) {
  APIBodyReader r(j);
  v = {r.requiredString("name"), r.requiredString("data"), r.optionalString("note")};
}
void to_json(OJ& j, const APIExportConfiguration& v) {
  j = OJ{{"name", v.name}, {"data", v.data}};
  putRecord(j, "note", v.note);
}

void from_json(const nlohmann::json& j, APIAudioDevice& v) {
  APIBodyReader r(j);
  v = {r.requiredString("id"), r.requiredString("name"), r.optionalString("manufacturer"),
       r.requiredInt("channelCount")};
}
void to_json(OJ& j, const APIAudioDevice& v) {
  j = OJ{{"id", v.id}, {"name", v.name}};
  putRecord(j, "manufacturer", v.manufacturer);
  j["channelCount"] = v.channelCount;
}

void from_json(const nlohmann::json& j, APIAudioChannel& v) {
  APIBodyReader r(j);
  v = {r.requiredInt("index"), r.optionalString("label")};
}
void to_json(OJ& j, const APIAudioChannel& v) {
  // The doubled braces make an object with one key: an index of 3 gives {"index": 3}. With single
  // braces the library would build the array ["index", 3].
  j = OJ{{"index", v.index}};
  putRecord(j, "label", v.label);
}

void from_json(const nlohmann::json& j, APIMIDIDevice& v) {
  APIBodyReader r(j);
  v = {r.requiredString("id"), r.requiredString("name"), r.optionalString("manufacturer"), r.requiredBool("isInput"),
       r.requiredBool("isOutput")};
}
void to_json(OJ& j, const APIMIDIDevice& v) {
  j = OJ{{"id", v.id}, {"name", v.name}};
  putRecord(j, "manufacturer", v.manufacturer);
  j["isInput"] = v.isInput;
  j["isOutput"] = v.isOutput;
}

void from_json(const nlohmann::json& j, APIOSCServerHalf& v) {
  APIBodyReader r(j);
  v = {r.requiredBool("isEnabled"), r.requiredBool("isListening"), r.optionalString("error")};
}
void to_json(OJ& j, const APIOSCServerHalf& v) {
  j = OJ{{"isEnabled", v.isEnabled}, {"isListening", v.isListening}};
  putRecord(j, "error", v.error);
}

void from_json(const nlohmann::json& j, APIOSCServerConfig& v) {
  APIBodyReader r(j);
  // isListening and isStarting have three states: true, false and not told. udp and tcp may be
  // absent, but one that is present must be a complete APIOSCServerHalf, with both of its
  // booleans.
  v = {r.requiredBool("isEnabled"),
       r.requiredInt("receivePort"),
       r.optionalBool("isListening"),
       r.optionalBool("isStarting"),
       optionalRecord<APIOSCServerHalf>(r, "udp"),
       optionalRecord<APIOSCServerHalf>(r, "tcp")};
}
void to_json(OJ& j, const APIOSCServerConfig& v) {
  j = OJ{{"isEnabled", v.isEnabled}, {"receivePort", v.receivePort}};
  putRecord(j, "isListening", v.isListening);
  putRecord(j, "isStarting", v.isStarting);
  putRecord(j, "udp", v.udp);
  putRecord(j, "tcp", v.tcp);
}

void from_json(const nlohmann::json& j, APIOSCDestination& v) {
  APIBodyReader r(j);
  v = {r.requiredString("id"), r.requiredString("name"), r.requiredString("host"), r.requiredInt("port"),
       r.requiredBool("isEnabled")};
}
void to_json(OJ& j, const APIOSCDestination& v) {
  j = OJ{{"id", v.id}, {"name", v.name}, {"host", v.host}, {"port", v.port}, {"isEnabled", v.isEnabled}};
}

void from_json(const nlohmann::json& j, APINetworkStatus& v) {
  APIBodyReader r(j);
  v = {r.requiredBool("isEnabled"), r.requiredInt("port"), r.requiredInt("connectedPeers")};
}
void to_json(OJ& j, const APINetworkStatus& v) {
  j = OJ{{"isEnabled", v.isEnabled}, {"port", v.port}, {"connectedPeers", v.connectedPeers}};
}

void from_json(const nlohmann::json& j, APIActivityEntry& v) {
  APIBodyReader r(j);
  // All five are strings, so the compiler cannot catch a wrong order here.
  v = {r.requiredString("id"), r.requiredString("timestamp"), r.requiredString("category"),
       r.requiredString("direction"), r.requiredString("summary")};
}
void to_json(OJ& j, const APIActivityEntry& v) {
  j = OJ{{"id", v.id},
         {"timestamp", v.timestamp},
         {"category", v.category},
         {"direction", v.direction},
         {"summary", v.summary}};
}

}  // namespace quorvel
