/*
 * Turns JSON request bodies into typed structs and judges their values, in two steps kept apart.
 * from_json reads the members through APIBodyReader, and a list or map of the wrong shape throws
 * APIBodyError. problem() then looks at the filled struct and returns the first message found, or
 * nothing when the values are acceptable. It has to run after from_json, because reading does not
 * test lengths, ranges or formats. Triggers and actions go through shared helpers that carry a
 * path in where, so a message can point into a nested body, and they can also be written back with
 * to_json.
 */
#include "ApplicationAPI/APIRequestBodies.h"

#include "ApplicationAPI/APIBodyReader.h"
#include "ApplicationAPI/APITextRules.h"
#include "CommonHelpers/OutsideText.h"
#include "CommonHelpers/PlaceholderPattern.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Model/ColorHex.h"

#include <QSet>

namespace quorvel {

namespace {

using OJ = nlohmann::ordered_json;
using Problem = std::optional<std::string>;

constexpr std::size_t kMaxName = OutsideText::kNameLimit;
constexpr std::size_t kMaxText = OutsideText::kTextLimit;
// Sizes are in bytes and inclusive: a URL of 8192 bytes passes, one of 8193 does not. This limit
// also caps a header value.
constexpr std::size_t kMaxURL = 8 * 1024;
constexpr std::size_t kMaxLocale = 128;
constexpr std::size_t kMaxListEntries = 1000;
constexpr std::size_t kMaxReorderEntries = 10000;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxOSCArguments = 256;

// An absent value leaves the key out of the object rather than writing it as null.
template <typename T>
void put(OJ& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

Problem tooLong(const std::string& key, std::size_t limit) {
  return "'" + key + "' must be at most " + std::to_string(limit) + " bytes";
}

// size() counts bytes, not characters: a text of 100 letters with two UTF-8 bytes each weighs 200
// against the limit.
Problem checkSize(const std::string& key, const std::string& value, std::size_t limit) {
  if (value.size() > limit) return tooLong(key, limit);
  return std::nullopt;
}

// An absent member has nothing to measure and passes, which lets create and update bodies share
// the checks.
Problem checkSize(const std::string& key, const std::optional<std::string>& value, std::size_t limit) {
  return value ? checkSize(key, *value, limit) : std::nullopt;
}

Problem checkColour(const std::string& key, const std::optional<std::string>& value) {
  if (value && !ColorHex::parse(QString::fromStdString(*value))) {
    return "'" + key + "' must be a colour of the form #RRGGBB";
  }
  return std::nullopt;
}

Problem checkLocale(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  // No locale is fine, but an empty text is refused, so it cannot stand for none. The length is
  // tested before the pattern.
  if (value->empty() || value->size() > kMaxLocale || !APITextRules::isLocaleIdentifier(*value)) {
    return std::string("'speechLocale' must be a locale identifier such as en-US");
  }
  return std::nullopt;
}

Problem checkCount(const std::string& key, std::size_t count, std::size_t limit) {
  if (count > limit) return "'" + key + "' must hold at most " + std::to_string(limit) + " entries";
  return std::nullopt;
}

Problem checkUuid(const std::string& key, const std::optional<std::string>& value) {
  if (value && !APITextRules::isUuid(*value)) return "'" + key + "' must be a valid UUID string";
  return std::nullopt;
}

Problem checkNonNegative(const std::string& key, const std::optional<double>& value) {
  // Zero is allowed; only values below it are refused.
  if (value && *value < 0) return "'" + key + "' must not be negative";
  return std::nullopt;
}

Problem checkPort(const char* key, const std::optional<std::int64_t>& port) {
  // Port 0 is refused, as are values that would not fit in 16 bits; the 64-bit type keeps 65536
  // from wrapping to 0 before this test.
  if (port && (*port < 1 || *port > 65535)) return std::string("'") + key + "' must be between 1 and 65535";
  return std::nullopt;
}

// Runs the checks from left to right and keeps the first message. The comma fold guarantees the
// order, and checks() is called only while found is empty, so later lambdas do not run once one
// has failed.
template <typename... Checks>
Problem first(Checks... checks) {
  Problem found;
  ((found = found ? found : checks()), ...);
  return found;
}

Problem checkChannelFields(const std::optional<std::string>& name, const std::optional<std::string>& color,
                           const std::optional<std::string>& locale) {
  return first([&] { return checkSize("name", name, kMaxName); }, [&] { return checkColour("color", color); },
               [&] { return checkLocale(locale); });
}

// Both no list and an empty one pass. The count is checked before the loop, so at most 1000 ids
// are parsed.
Problem checkChannelIds(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return std::nullopt;
  if (auto p = checkCount("channelIds", ids->size(), kMaxListEntries)) return p;
  QSet<QUuid> seen;
  for (const auto& id : *ids) {
    const auto uuid = UuidRawValue::fromText(id);
    if (!uuid) return std::string("'channelIds' must hold valid UUID strings");
    // Spelled alike or not (case), one channel is a member once.
    if (seen.contains(*uuid)) return std::string("'channelIds' must not contain duplicates");
    seen.insert(*uuid);
  }
  return std::nullopt;
}

Problem checkKeywordFields(const std::optional<std::string>& text, const std::optional<std::string>& color,
                           const std::optional<std::string>& replacement) {
  return first([&] { return checkSize("text", text, kMaxName); },
               [&] { return checkColour("highlightColor", color); },
               [&] { return checkSize("replacementText", replacement, kMaxName); });
}

// Builds the path used in messages: actions[2] and url give actions[2].url.
std::string at(const std::string& where, const char* key) { return where + "." + key; }

// where is "trigger" both for a trigger alone and for one inside an automation, so the messages
// read the same. type is held to its length only; an unknown one is not refused at this point.
Problem checkTrigger(const APIAutomationTrigger& t, const std::string& where) {
  if (auto p = checkSize(at(where, "type"), t.type, kMaxName)) return p;
  if (auto p = checkUuid(at(where, "channelId"), t.channelId)) return p;
  if (t.keywords) {
    if (auto p = checkCount(at(where, "keywords"), t.keywords->size(), kMaxListEntries)) return p;
    for (const auto& word : *t.keywords) {
      if (auto p = checkSize(at(where, "keywords"), word, kMaxName)) return p;
    }
  }
  return checkSize(at(where, "path"), t.path, kMaxName);
}

Problem checkAction(const APIAutomationAction& a, const std::string& where) {
  if (auto p = checkSize(at(where, "type"), a.type, kMaxName)) return p;
  // A negative delay or timeout is stored as given: runs read it as no wait and the default
  // timeout, as they do when a stored document holds one.
  if (auto p = checkNonNegative(at(where, "duration"), a.duration)) return p;
  if (auto p = checkSize(at(where, "text"), a.text, kMaxText)) return p;
  // The texts the bridge gives for these, so a client sees one message whichever layer refuses.
  if (a.targetChannelId && !APITextRules::isUuid(*a.targetChannelId)) {
    return std::string("selectChannel requires a valid targetChannelId");
  }
  if (a.target && !APITextRules::isActionTarget(*a.target)) {
    return "'" + at(where, "target") + "' must be \"all\", \"selected\", \"dynamic:\" followed by a name, or a "
           "channel UUID";
  }
  if (auto p = checkSize(at(where, "target"), a.target, kMaxName)) return p;
  if (auto p = checkSize(at(where, "method"), a.method, kMaxName)) return p;
  if (a.url) {
    if (a.url->empty()) return std::string("httpRequest requires a non-empty 'url'");
    if (auto p = checkSize(at(where, "url"), a.url, kMaxURL)) return p;
    // Runs before isWebURL() so that a placeholder in the scheme or host gets its own explanation
    // rather than the general one about http and https.
    if (PlaceholderPattern::setsSchemeOrHost(QString::fromStdString(*a.url)))
      return PlaceholderPattern::schemeOrHostError().toStdString();
    if (!APITextRules::isWebURL(*a.url)) return "'" + at(where, "url") + "' must be an http or https address";
  }
  if (a.headers) {
    if (auto p = checkCount(at(where, "headers"), a.headers->size(), kMaxHeaders)) return p;
    for (const auto& [name, value] : *a.headers) {
      // One message covers all headers and does not say which one failed. A value of up to 8192
      // bytes passes if isHeaderValue() accepts it.
      if (!APITextRules::isHeaderName(name) || !APITextRules::isHeaderValue(value) || value.size() > kMaxURL) {
        return "'" + at(where, "headers") + "' must hold valid HTTP header names and values";
      }
    }
  }
  return checkSize(at(where, "body"), a.body, kMaxText);
}

Problem checkActions(const std::vector<APIAutomationAction>& actions) {
  if (auto p = checkCount("actions", actions.size(), kMaxListEntries)) return p;
  // The index in the message counts from zero, as in JSON paths: the third action is actions[2].
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (auto p = checkAction(actions[i], "actions[" + std::to_string(i) + "]")) return p;
  }
  return std::nullopt;
}

// Values are given by position, so their order has to follow the fields of APIAutomationTrigger.
// Braced initialisers are evaluated left to right, so type is read before the optional members.
APIAutomationTrigger readTrigger(const nlohmann::json& j, const std::string& where) {
  APIBodyReader r(j, where);
  return {r.requiredString("type"), r.optionalString("channelId"), r.optionalStringList("keywords"),
          r.optionalBool("triggerEarly"), r.optionalString("path")};
}

// Reads members by name, with where as the path for messages. Only the shape is settled here;
// ranges and lengths wait for checkAction().
APIAutomationAction readAction(const nlohmann::json& j, const std::string& where) {
  APIBodyReader r(j, where);
  APIAutomationAction a;
  a.type = r.requiredString("type");
  a.delay = r.optionalNumber("delay");
  a.text = r.optionalString("text");
  a.duration = r.optionalNumber("duration");
  a.repeats = r.optionalInt("repeats");
  a.targetChannelId = r.optionalString("targetChannelId");
  a.target = r.optionalString("target");
  a.method = r.optionalString("method");
  a.url = r.optionalString("url");
  a.headers = r.optionalStringMap("headers");
  a.body = r.optionalString("body");
  a.timeout = r.optionalNumber("timeout");
  return a;
}

// Throws instead of returning a Problem, because a value of the wrong shape cannot fill the struct
// at all. An empty array is accepted and gives no actions.
std::vector<APIAutomationAction> readActions(const nlohmann::json& list, const std::string& where) {
  if (!list.is_array()) throw APIBodyError("Type mismatch at '" + where + "': expected an array.");
  std::vector<APIAutomationAction> actions;
  for (std::size_t i = 0; i < list.size(); ++i) {
    actions.push_back(readAction(list[i], where + "[" + std::to_string(i) + "]"));
  }
  return actions;
}

}  // namespace

// Channels

void from_json(const nlohmann::json& j, APICreateChannel& v) {
  APIBodyReader r(j);
  v = {r.requiredString("name"), r.optionalString("color"), r.optionalString("speechLocale"),
       r.optionalBool("typingEnabled")};
}
Problem problem(const APICreateChannel& v) {
  // Create needs a name, so blank text is refused first; the shared field checks then run on it as
  // well.
  if (APITextRules::isBlank(v.name)) return std::string("'name' must not be empty");
  return checkChannelFields(v.name, v.color, v.speechLocale);
}

void from_json(const nlohmann::json& j, APIUpdateChannel& v) {
  APIBodyReader r(j);
  v = {r.optionalString("name"), r.optionalString("color"), r.optionalString("speechLocale"),
       r.optionalBool("typingEnabled")};
  // An optional has one empty state, so a colour sent as null is recorded apart from one left out:
  // null gives removeColor true, a missing member false. This has to follow the assignment above,
  // which replaces the whole struct.
  const auto color = j.find("color");
  v.removeColor = color != j.end() && color->is_null();
}
Problem problem(const APIUpdateChannel& v) { return checkChannelFields(v.name, v.color, v.speechLocale); }

void from_json(const nlohmann::json& j, APISendText& v) { v.text = APIBodyReader(j).requiredString("text"); }
Problem problem(const APISendText& v) {
  // isBlank() is not used here: a text of one space passes.
  if (v.text.empty()) return std::string("'text' must not be empty");
  return checkSize("text", v.text, kMaxText);
}

// Groups and items

void from_json(const nlohmann::json& j, APICreateGroup& v) {
  APIBodyReader r(j);
  v = {r.requiredString("name"), r.optionalStringList("channelIds"), r.optionalBool("shareOnNetwork")};
}
Problem problem(const APICreateGroup& v) {
  if (APITextRules::isBlank(v.name)) return std::string("'name' must not be empty");
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  return checkChannelIds(v.channelIds);
}

void from_json(const nlohmann::json& j, APIUpdateGroup& v) {
  APIBodyReader r(j);
  v = {r.optionalString("name"), r.optionalStringList("channelIds"), r.optionalBool("shareOnNetwork")};
}
Problem problem(const APIUpdateGroup& v) {
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  return checkChannelIds(v.channelIds);
}

void from_json(const nlohmann::json& j, APIReorderItems& v) { v.ids = APIBodyReader(j).requiredStringList("ids"); }
// Here an empty list is an error, unlike channelIds. The count comes before the ids are examined,
// and a bad id is reported without its position.
Problem problem(const APIReorderItems& v) {
  if (v.ids.empty()) return std::string("'ids' must not be empty");
  if (auto p = checkCount("ids", v.ids.size(), kMaxReorderEntries)) return p;
  for (const auto& id : v.ids) {
    if (!APITextRules::isUuid(id)) return std::string("All IDs must be valid UUID strings");
  }
  return std::nullopt;
}

// Keywords

void from_json(const nlohmann::json& j, APICreateKeyword& v) {
  APIBodyReader r(j);
  v = {r.requiredString("text"), r.optionalBool("shouldHighlight"), r.optionalString("highlightColor"),
       r.optionalString("replacementText"), r.optionalBool("isSensitive")};
}
Problem problem(const APICreateKeyword& v) {
  if (APITextRules::isBlank(v.text)) return std::string("'text' must not be empty");
  return checkKeywordFields(v.text, v.highlightColor, v.replacementText);
}

void from_json(const nlohmann::json& j, APIUpdateKeyword& v) {
  APIBodyReader r(j);
  v = {r.optionalString("text"), r.optionalBool("shouldHighlight"), r.optionalString("highlightColor"),
       r.optionalString("replacementText"), r.optionalBool("isSensitive")};
}
Problem problem(const APIUpdateKeyword& v) { return checkKeywordFields(v.text, v.highlightColor, v.replacementText); }

// Automations

void from_json(const nlohmann::json& j, APIAutomationTrigger& v) { v = readTrigger(j, "trigger"); }
// Members are written in the order of these lines, since ordered_json keeps insertion order, and
// under the names readTrigger() reads; a new field needs a line in both.
void to_json(OJ& j, const APIAutomationTrigger& v) {
  j = OJ::object();
  j["type"] = v.type;
  put(j, "channelId", v.channelId);
  put(j, "keywords", v.keywords);
  put(j, "triggerEarly", v.triggerEarly);
  put(j, "path", v.path);
}
Problem problem(const APIAutomationTrigger& v) { return checkTrigger(v, "trigger"); }

void from_json(const nlohmann::json& j, APIAutomationAction& v) { v = readAction(j, "action"); }
void to_json(OJ& j, const APIAutomationAction& v) {
  j = OJ::object();
  j["type"] = v.type;
  put(j, "delay", v.delay);
  put(j, "text", v.text);
  put(j, "duration", v.duration);
  put(j, "repeats", v.repeats);
  put(j, "targetChannelId", v.targetChannelId);
  put(j, "target", v.target);
  put(j, "method", v.method);
  put(j, "url", v.url);
  // An empty header map is still written, as an empty object; only an absent one is left out.
  if (v.headers) {
    OJ headers = OJ::object();
    for (const auto& [name, value] : *v.headers) headers[name] = value;
    j["headers"] = headers;
  }
  put(j, "body", v.body);
  put(j, "timeout", v.timeout);
}
Problem problem(const APIAutomationAction& v) { return checkAction(v, "action"); }

void from_json(const nlohmann::json& j, APICreateAutomation& v) {
  APIBodyReader r(j);
  v.name = r.requiredString("name");
  v.enabled = r.optionalBool("enabled");
  v.executionPolicy = r.optionalString("executionPolicy");
  // requiredMember() hands over the raw JSON, because the trigger and the actions have readers of
  // their own.
  v.trigger = readTrigger(r.requiredMember("trigger"), "trigger");
  v.actions = readActions(r.requiredMember("actions"), "actions");
}
Problem problem(const APICreateAutomation& v) {
  if (APITextRules::isBlank(v.name)) return std::string("'name' must not be empty");
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  if (auto p = checkSize("executionPolicy", v.executionPolicy, kMaxName)) return p;
  if (auto p = checkTrigger(v.trigger, "trigger")) return p;
  return checkActions(v.actions);
}

void from_json(const nlohmann::json& j, APIUpdateAutomation& v) {
  APIBodyReader r(j);
  v.name = r.optionalString("name");
  v.enabled = r.optionalBool("enabled");
  v.executionPolicy = r.optionalString("executionPolicy");
  // Cleared first because the lines below assign only when the member is present; a reused struct
  // would otherwise keep the trigger and actions of an earlier body.
  v.trigger.reset();
  v.actions.reset();
  if (const auto* trigger = r.optionalMember("trigger")) v.trigger = readTrigger(*trigger, "trigger");
  if (const auto* actions = r.optionalMember("actions")) v.actions = readActions(*actions, "actions");
}
Problem problem(const APIUpdateAutomation& v) {
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  if (auto p = checkSize("executionPolicy", v.executionPolicy, kMaxName)) return p;
  if (v.trigger) {
    if (auto p = checkTrigger(*v.trigger, "trigger")) return p;
  }
  return v.actions ? checkActions(*v.actions) : std::nullopt;
}

// Configurations

void from_json(const nlohmann::json& j, APIConfigurationName& v) { v.name = APIBodyReader(j).requiredString("name"); }
Problem problem(const APIConfigurationName& v) {
  if (APITextRules::isBlank(v.name)) return std::string("'name' must not be empty");
  return checkSize("name", v.name, kMaxName);
}

void from_json(const nlohmann::json& j, APIImportConfiguration& v) {
  APIBodyReader r(j);
  v = {r.requiredString("data"), r.optionalString("name")};
}
Problem problem(const APIImportConfiguration& v) { return checkSize("name", v.name, kMaxName); }

// Window

void from_json(const nlohmann::json& j, APIFlashWindow& v) {
  APIBodyReader r(j);
  v = {r.optionalNumber("duration"), r.optionalString("text"), r.optionalInt("repeats")};
}
Problem problem(const APIFlashWindow& v) {
  if (auto p = checkNonNegative("duration", v.duration)) return p;
  return checkSize("text", v.text, kMaxText);
}

// OSC

void from_json(const nlohmann::json& j, APIUpdateOSCServer& v) {
  APIBodyReader r(j);
  v = {r.optionalBool("isEnabled"), r.optionalInt("receivePort")};
}
Problem problem(const APIUpdateOSCServer& v) { return checkPort("receivePort", v.receivePort); }

void from_json(const nlohmann::json& j, APICreateOSCDestination& v) {
  APIBodyReader r(j);
  v = {r.requiredString("name"), r.requiredString("host"), r.requiredInt("port"), r.optionalBool("isEnabled")};
}
Problem problem(const APICreateOSCDestination& v) {
  // Name and host must both say something, then the port range is tested, then the lengths; that
  // order decides which message a client sees.
  if (APITextRules::isBlank(v.name)) return std::string("'name' must not be empty");
  if (APITextRules::isBlank(v.host)) return std::string("'host' must not be empty");
  if (auto p = checkPort("port", v.port)) return p;
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  return checkSize("host", v.host, kMaxName);
}

void from_json(const nlohmann::json& j, APIUpdateOSCDestination& v) {
  APIBodyReader r(j);
  v = {r.optionalString("name"), r.optionalString("host"), r.optionalInt("port"), r.optionalBool("isEnabled")};
}
// The members that create requires are optional here, so each check passes over what was left out.
Problem problem(const APIUpdateOSCDestination& v) {
  if (auto p = checkPort("port", v.port)) return p;
  if (auto p = checkSize("name", v.name, kMaxName)) return p;
  return checkSize("host", v.host, kMaxName);
}

void from_json(const nlohmann::json& j, APIOSCArgument& v) {
  // The path "argument" serves an argument read alone; in a list, the reader for APISendOSC uses
  // arguments[1] and the like.
  APIBodyReader r(j, "argument");
  v = {r.requiredString("type"), r.requiredString("value")};
}
Problem problem(const APIOSCArgument& v) {
  if (auto p = checkSize("type", v.type, kMaxName)) return p;
  return checkSize("value", v.value, kMaxText);
}

void from_json(const nlohmann::json& j, APISendOSC& v) {
  APIBodyReader r(j);
  v.destinationId = r.optionalString("destinationId");
  v.addressPattern = r.requiredString("addressPattern");
  v.arguments.reset();
  if (const auto* list = r.optionalMember("arguments")) {
    if (!list->is_array()) throw APIBodyError("Type mismatch at 'arguments': expected an array.");
    std::vector<APIOSCArgument> arguments;
    for (std::size_t i = 0; i < list->size(); ++i) {
      APIBodyReader item((*list)[i], "arguments[" + std::to_string(i) + "]");
      arguments.push_back({item.requiredString("type"), item.requiredString("value")});
    }
    // Handed over once the whole list has been read, so an exception on a later entry leaves
    // v.arguments empty. An empty array gives an empty list, a missing member none.
    v.arguments = std::move(arguments);
  }
}
Problem problem(const APISendOSC& v) {
  if (v.addressPattern.empty()) return std::string("'addressPattern' must not be empty");
  if (auto p = checkSize("addressPattern", v.addressPattern, kMaxName)) return p;
  if (auto p = checkUuid("destinationId", v.destinationId)) return p;
  if (v.arguments) {
    if (auto p = checkCount("arguments", v.arguments->size(), kMaxOSCArguments)) return p;
    for (const auto& a : *v.arguments) {
      if (auto p = problem(a)) return p;
    }
  }
  return std::nullopt;
}

// MIDI

void from_json(const nlohmann::json& j, APISendMIDI& v) {
  APIBodyReader r(j);
  v.deviceId = r.optionalString("deviceId");
  v.type = r.requiredString("type");
  v.channel = r.requiredInt("channel");
  // The numbers from here on are optional because MIDI messages differ in their data: a note uses
  // note and velocity, a control change controller and value.
  v.note = r.optionalInt("note");
  v.velocity = r.optionalInt("velocity");
  v.controller = r.optionalInt("controller");
  v.value = r.optionalInt("value");
  v.program = r.optionalInt("program");
}
Problem problem(const APISendMIDI& v) {
  // Channels count from 0 as on the wire, so the one musicians call 10 is sent as 9, and 16 is
  // refused.
  if (v.channel < 0 || v.channel > 15) return std::string("'channel' must be between 0 and 15");
  // The id travels as text but has to hold a 32-bit number; none given passes.
  if (v.deviceId && !APITextRules::isInt32Text(*v.deviceId)) {
    return std::string("'deviceId' must be a MIDI device id (a decimal 32-bit number)");
  }
  return checkSize("type", v.type, kMaxName);
}

// Reads a body that is a flat object of texts, with no fixed member names. The first value that is
// not a string ends the read, and its key goes into the message; nlohmann::json iterates keys in
// sorted order, so that is the first such key by sorting. An empty object gives an empty map.
APIStringMap readStringMap(const nlohmann::json& j) {
  if (!j.is_object()) throw APIBodyError("Type mismatch: expected an object of texts.");
  APIStringMap out;
  for (const auto& [key, value] : j.items()) {
    if (!value.is_string()) throw APIBodyError("Type mismatch at '" + key + "': expected a string.");
    out[key] = value.get<std::string>();
  }
  return out;
}

}  // namespace quorvel
