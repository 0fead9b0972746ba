#include "APIBridge/BridgeControl.h"

#include "APIBridge/RequestBody.h"
#include "Automation/AutomationNotifications.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"

#include <QByteArray>
#include <QLocale>

#include <cmath>
#include <limits>
#include <map>

namespace quorvel {

namespace {


// A port the settings can hold; anything else is refused.
std::optional<APIError> checkPort(const std::optional<std::int64_t>& port, const char* key) {
  if (port && (*port < 1 || *port > 65535)) {
    return APIError::badRequest(std::string("'") + key + "' must be between 1 and 65535");
  }
  return std::nullopt;
}

APIRecord makeAPIOSCDestination(const OSCDestination& destination) {
  APIRecord record;
  record["id"] = UuidRawValue::toStdString(destination.id);
  record["name"] = destination.name.toStdString();
  record["host"] = destination.host.toStdString();
  record["port"] = destination.port;
  record["isEnabled"] = destination.isEnabled;
  return record;
}

APIRecord makeAPIOSCServerHalf(const OSCServerStatus::Half& half) {
  APIRecord record;
  record["isEnabled"] = half.isEnabled;
  record["isListening"] = half.isListening;
  if (!half.error.isEmpty()) record["error"] = half.error.toStdString();
  return record;
}

// The whole text as a decimal integer (optional sign, digits only) within the type.
template <typename Int>
std::optional<Int> decimal(const std::string& value) {
  const auto parsed = parseDecimalInteger(QString::fromStdString(value));
  if (!parsed || *parsed < std::numeric_limits<Int>::min() || *parsed > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return Int(*parsed);
}

std::optional<OSCArgument> oscArgument(const std::string& type, const std::string& value) {
  if (type == "int") {
    if (const auto parsed = decimal<std::int32_t>(value)) return OSCArgument::int32(*parsed);
    return std::nullopt;
  }
  if (type == "float") {
    if (value.empty() || std::isspace(static_cast<unsigned char>(value.front())) || value.front() == '\0') {
      return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromStdString(value);
    bool ok = false;
    const float parsed = QLocale::c().toFloat(QString::fromStdString(value), &ok);
    if (!ok) {
      char* end = nullptr;
      const float fallback = std::strtof(bytes.constData(), &end);
      if (end != bytes.constData() + bytes.size()) return std::nullopt;
      return OSCArgument::float32(fallback);
    }
    return OSCArgument::float32(parsed);
  }
  if (type == "string") return OSCArgument::string(QString::fromStdString(value));
  if (type == "bool") return OSCArgument::boolean(value == "true" || value == "1");
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- windows

APIResult<void> BridgeControl::flashWindow(const APIRecord& values) const {
  RequestBody body(values);
  const auto duration = body.number("duration");
  const auto flashText = body.string("text");
  const auto repeats = body.integer("repeats");
  if (body.error()) return BridgeContext::refused(*body.error());
  FlashWindowPayload flash;
  // Bounded so no request can make a flash the windows cannot show.
  if (duration) flash.duration = std::clamp(*duration, 0.0, 3600.0);
  if (flashText) flash.text = QString::fromStdString(*flashText);
  if (repeats) flash.repeats = *repeats;
  if (auto* notifications = context_.services().notifications.data()) emit notifications->flashWindowAction(flash);
  return {};
}

APIResult<void> BridgeControl::performAction(const std::string& action) const {
  std::string name = action;
  APIRecord values = APIRecord::object();
  if (!action.empty() && action.front() == '{') {
    values = APIRecord::parse(action, nullptr, false);
    if (values.is_discarded() || !values.is_object()) return BridgeContext::refused(APIError::badRequest("Invalid action"));
    RequestBody body(values);
    name = body.string("action").value_or("");
    if (body.error()) return BridgeContext::refused(*body.error());
    values.erase("action");
  }
  if (name == "flashWindow") return flashWindow(values);
  using Signal = void (AutomationNotifications::*)();
  static const std::map<std::string, Signal> kSignals = {
      {"showWindow", &AutomationNotifications::showWindowAction},
      {"hideWindow", &AutomationNotifications::hideWindowAction},
      {"increaseFontSize", &AutomationNotifications::increaseFontSizeAction},
      {"increaseFont", &AutomationNotifications::increaseFontSizeAction},
      {"decreaseFontSize", &AutomationNotifications::decreaseFontSizeAction},
      {"decreaseFont", &AutomationNotifications::decreaseFontSizeAction},
      {"scrollUp", &AutomationNotifications::scrollTranscriptUpAction},
      {"scrollDown", &AutomationNotifications::scrollTranscriptDownAction},
      {"scrollToCurrent", &AutomationNotifications::scrollTranscriptCurrentAction},
  };
  const auto found = kSignals.find(name);
  if (found == kSignals.end()) return BridgeContext::refused(APIError::badRequest("Unknown action: " + name));
  if (auto* notifications = context_.services().notifications.data()) emit(notifications->*(found->second))();
  return {};
}

// ---------------------------------------------------------------- OSC

APIRecord BridgeControl::oscServerRecord(const OSCServerConfiguration& configuration) const {
  const auto& status = context_.data().oscServerStatus();
  APIRecord record;
  record["isEnabled"] = configuration.isEnabled;
  record["receivePort"] = configuration.receivePort;
  record["isListening"] = status.isListening();
  record["isStarting"] = status.isStarting;
  record["udp"] = makeAPIOSCServerHalf(status.udp);
  record["tcp"] = makeAPIOSCServerHalf(status.tcp);
  return record;
}

APIRecord BridgeControl::oscServer() const { return oscServerRecord(context_.data().oscServerConfiguration()); }

APIResult<OSCServerConfiguration> BridgeControl::updateOSCServer(const APIRecord& json) const {
  RequestBody body(json);
  const auto enabled = body.boolean("isEnabled");
  const auto port = body.integer("receivePort");
  if (body.error()) return BridgeContext::refused(*body.error());
  if (auto error = checkPort(port, "receivePort")) return BridgeContext::refused(*error);
  auto configuration = context_.data().oscServerConfiguration();
  if (enabled) configuration.isEnabled = *enabled;
  if (port) configuration.receivePort = std::uint16_t(*port);
  context_.data().setOscServerConfiguration(configuration);
  return configuration;
}

APIRecord BridgeControl::listOSCDestinations() const {
  auto list = APIRecord::array();
  for (const auto& destination : context_.data().oscDestinations()) list.push_back(makeAPIOSCDestination(destination));
  return list;
}

std::optional<APIRecord> BridgeControl::getOSCDestination(const std::string& id) const {
  const auto resolved = context_.resolveOSCDestination(id);
  if (!resolved) return std::nullopt;
  for (const auto& destination : context_.data().oscDestinations()) {
    if (destination.id == *resolved) return makeAPIOSCDestination(destination);
  }
  return std::nullopt;
}

APIResult<APIRecord> BridgeControl::createOSCDestination(const APIRecord& json) const {
  RequestBody body(json);
  const auto name = body.string("name");
  const auto host = body.string("host");
  const auto port = body.integer("port");
  const auto enabled = body.boolean("isEnabled");
  if (body.error()) return BridgeContext::refused(*body.error());
  if (!name || !host || !port) {
    return BridgeContext::refused(APIError::badRequest("'name', 'host' and 'port' are required"));
  }
  if (auto error = checkPort(port, "port")) return BridgeContext::refused(*error);
  OSCDestination destination;
  destination.name = QString::fromStdString(*name);
  destination.host = QString::fromStdString(*host);
  destination.port = std::uint16_t(*port);
  destination.isEnabled = enabled.value_or(true);
  auto list = context_.data().oscDestinations();
  list.append(destination);
  context_.data().setOscDestinations(std::move(list));
  return makeAPIOSCDestination(destination);
}

APIResult<APIRecord> BridgeControl::updateOSCDestination(const std::string& id, const APIRecord& json) const {
  RequestBody body(json);
  const auto name = body.string("name");
  const auto host = body.string("host");
  const auto port = body.integer("port");
  const auto enabled = body.boolean("isEnabled");
  if (body.error()) return BridgeContext::refused(*body.error());
  if (auto error = checkPort(port, "port")) return BridgeContext::refused(*error);
  return context_.edit(BridgeContext::oscDestinations, context_.resolveOSCDestination(id),
                       [&](QList<OSCDestination>& list, qsizetype index) -> APIResult<APIRecord> {
                         auto& destination = list[index];
                         if (name) destination.name = QString::fromStdString(*name);
                         if (host) destination.host = QString::fromStdString(*host);
                         if (port) destination.port = std::uint16_t(*port);
                         if (enabled) destination.isEnabled = *enabled;
                         return makeAPIOSCDestination(destination);
                       });
}

APIResult<void> BridgeControl::deleteOSCDestination(const std::string& id) const {
  return context_.edit(BridgeContext::oscDestinations, context_.resolveOSCDestination(id),
                       [](QList<OSCDestination>& list, qsizetype index) -> APIResult<void> {
                         list.removeAt(index);
                         return {};
                       });
}

APIResult<OSCSend> BridgeControl::oscSend(const APIRecord& json) const {
  RequestBody body(json);
  const auto destination = body.string("destinationId");
  const auto address = body.string("addressPattern");
  const auto arguments = body.objects("arguments");
  if (body.error()) return BridgeContext::refused(*body.error());
  OSCSend send;
  if (destination) {
    // A send to nowhere is not "sent".
    send.destinationID = context_.resolveOSCDestination(*destination);
    if (!send.destinationID) return BridgeContext::refused(APIError::notFound("OSC destination not found"));
  }
  send.message.addressPattern = QString::fromStdString(address.value_or(""));
  for (const auto& argument : arguments.value_or(std::vector<APIRecord>{})) {
    RequestBody fields(argument);
    const auto type = fields.string("type");
    const auto value = fields.string("value");
    if (!type || !value || fields.error()) continue;
    if (auto converted = oscArgument(*type, *value)) send.message.arguments.push_back(std::move(*converted));
  }
  return send;
}

// ---------------------------------------------------------------- MIDI

APIResult<MIDICommand> BridgeControl::midiCommand(const APIRecord& json) const {
  RequestBody body(json);
  const auto device = body.string("deviceId");
  const auto type = body.string("type").value_or("");
  const auto channel = body.integer("channel").value_or(0);
  const auto note = body.integer("note").value_or(0);
  const auto velocity = body.integer("velocity").value_or(0);
  const auto controller = body.integer("controller").value_or(0);
  const auto value = body.integer("value").value_or(0);
  const auto program = body.integer("program").value_or(0);
  if (body.error()) return BridgeContext::refused(*body.error());

  MIDICommand command;
  if (device && !device->empty()) {
    if (const auto id = decimal<std::int32_t>(*device)) command.device = MIDIDeviceIdentifier{*id, QString()};
  }
  if (type == "noteOn") {
    command.event = MIDIEvent::noteOn(channel, note, velocity);
  } else if (type == "noteOff") {
    command.event = MIDIEvent::noteOff(channel, note, velocity);
  } else if (type == "controlChange") {
    command.event = MIDIEvent::controlChange(channel, controller, MIDIControlChange::Set{value});
  } else if (type == "programChange") {
    command.event = MIDIEvent::programChange(channel, program);
  } else {
    return BridgeContext::refused(APIError::badRequest("Unknown MIDI type: " + type));
  }
  return command;
}

}  // namespace quorvel
