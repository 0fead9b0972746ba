/*
 * Serves the API's window, OSC and MIDI calls. Window actions become signals on the notifications
 * object. OSC server settings and destinations are read from and written to the data controller,
 * with destination changes going through BridgeContext's list editing. For sending, oscSend and
 * midiCommand only check the request and build the value to send; they return it to the caller and
 * transmit nothing themselves.
 */
#include "APIBridge/BridgeControl.h"

#include "ApplicationAPI/APIResponseRecords.h"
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


APIOSCDestination makeAPIOSCDestination(const OSCDestination& destination) {
  return {UuidRawValue::toStdString(destination.id), destination.name.toStdString(), destination.host.toStdString(),
          destination.port, destination.isEnabled};
}

APIOSCServerHalf makeAPIOSCServerHalf(const OSCServerStatus::Half& half) {
  APIOSCServerHalf record{half.isEnabled, half.isListening, std::nullopt};
  // An empty error text means there is none, so the field stays absent from the record.
  if (!half.error.isEmpty()) record.error = half.error.toStdString();
  return record;
}

// The whole text as a decimal integer (optional sign, digits only) within the type.
template <typename Int>
std::optional<Int> decimal(const std::string& value) {
  const auto parsed = parseDecimalInteger(QString::fromStdString(value));
  // The range is checked before narrowing. For a 32-bit type "3000000000" is above 2147483647 and
  // gives nothing, where a plain cast would give a different number.
  if (!parsed || *parsed < std::numeric_limits<Int>::min() || *parsed > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return Int(*parsed);
}

// Gives nothing for an unknown type or for a number that cannot be read; oscSend relies on this to
// leave such arguments out.
std::optional<OSCArgument> oscArgument(const std::string& type, const std::string& value) {
  if (type == "int") {
    if (const auto parsed = decimal<std::int32_t>(value)) return OSCArgument::int32(*parsed);
    return std::nullopt;
  }
  if (type == "float") {
    // These need their own test because strtof skips leading white space, and on an empty text it
    // stops at the end at once, which the check below would accept as 0.
    if (value.empty() || std::isspace(static_cast<unsigned char>(value.front())) || value.front() == '\0') {
      return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromStdString(value);
    bool ok = false;
    // The C locale keeps the point as decimal separator whatever the system's language.
    const float parsed = QLocale::c().toFloat(QString::fromStdString(value), &ok);
    if (!ok) {
      // Second attempt for forms that QLocale refuses but strtof knows, such as hexadecimal:
      // "0x10" is read as 16.
      char* end = nullptr;
      const float fallback = std::strtof(bytes.constData(), &end);
      // The whole text must be used up: "1.5x" stops after three of its four characters and is
      // refused.
      if (end != bytes.constData() + bytes.size()) return std::nullopt;
      return OSCArgument::float32(fallback);
    }
    return OSCArgument::float32(parsed);
  }
  if (type == "string") return OSCArgument::string(QString::fromStdString(value));
  // Never refused: any text other than these two, "TRUE" and "yes" included, gives false.
  if (type == "bool") return OSCArgument::boolean(value == "true" || value == "1");
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- windows

APIResult<void> BridgeControl::flashWindow(const APIFlashWindow& values) const {
  // Fields the request leaves out keep the payload's own defaults.
  FlashWindowPayload flash;
  // Bounded so no request can make a flash the windows cannot show.
  if (values.duration) flash.duration = std::clamp(*values.duration, 0.0, 3600.0);
  if (values.text) flash.text = QString::fromStdString(*values.text);
  if (values.repeats) flash.repeats = *values.repeats;
  // The notifications object may be null, so it is tested before the signal is emitted.
  if (auto* notifications = context_.services().notifications.data()) emit notifications->flashWindowAction(flash);
  return {};
}

APIResult<void> BridgeControl::performAction(const std::string& name) const {
  // Handled before the table because its signal carries a payload, while the table's pointer type
  // takes no arguments. The empty values give a default flash.
  if (name == "flashWindow") return flashWindow({});
  using Signal = void (AutomationNotifications::*)();
  // Built once, on the first call that gets here. The two font actions are each known by a long
  // and a short name, and both lead to the same signal.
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
  // The name is checked before the receiver, so an unknown action is refused even when there is no
  // notifications object.
  const auto found = kSignals.find(name);
  if (found == kSignals.end()) return BridgeContext::refused(APIError::badRequest("Unknown action: " + name));
  if (auto* notifications = context_.services().notifications.data()) emit(notifications->*(found->second))();
  return {};
}

// ---------------------------------------------------------------- OSC

APIOSCServerConfig BridgeControl::oscServerRecord(const OSCServerConfiguration& configuration) const {
  // The record joins the settings with the live status, so a server can show as enabled while it
  // is not listening, for instance during its start.
  const auto& status = context_.data().oscServerStatus();
  return {configuration.isEnabled,         configuration.receivePort,         status.isListening(),
          status.isStarting,               makeAPIOSCServerHalf(status.udp), makeAPIOSCServerHalf(status.tcp)};
}

APIOSCServerConfig BridgeControl::oscServer() const { return oscServerRecord(context_.data().oscServerConfiguration()); }

// Only the fields sent are changed. The answer is the stored settings without live status, which
// oscServerRecord can add for a caller.
APIResult<OSCServerConfiguration> BridgeControl::updateOSCServer(const APIUpdateOSCServer& body) const {
  auto configuration = context_.data().oscServerConfiguration();
  if (body.isEnabled) configuration.isEnabled = *body.isEnabled;
  if (body.receivePort) configuration.receivePort = std::uint16_t(*body.receivePort);
  context_.data().setOscServerConfiguration(configuration);
  return configuration;
}

std::vector<APIOSCDestination> BridgeControl::listOSCDestinations() const {
  std::vector<APIOSCDestination> list;
  for (const auto& destination : context_.data().oscDestinations()) list.push_back(makeAPIOSCDestination(destination));
  return list;
}

// The reference may be a UUID or a name; the second search then fetches the element for the
// resolved id.
std::optional<APIOSCDestination> BridgeControl::getOSCDestination(const std::string& id) const {
  const auto resolved = context_.resolveOSCDestination(id);
  if (!resolved) return std::nullopt;
  for (const auto& destination : context_.data().oscDestinations()) {
    if (destination.id == *resolved) return makeAPIOSCDestination(destination);
  }
  return std::nullopt;
}

APIResult<APIOSCDestination> BridgeControl::createOSCDestination(const APICreateOSCDestination& body) const {
  OSCDestination destination;
  destination.name = QString::fromStdString(body.name);
  destination.host = QString::fromStdString(body.host);
  destination.port = std::uint16_t(body.port);
  // A destination is enabled unless the request says otherwise.
  destination.isEnabled = body.isEnabled.value_or(true);
  // Takes a copy, so the local destination, with the id it was given, is still there for the
  // answer.
  context_.append(BridgeContext::oscDestinations, destination);
  return makeAPIOSCDestination(destination);
}

APIResult<APIOSCDestination> BridgeControl::updateOSCDestination(const std::string& id,
                                                                 const APIUpdateOSCDestination& body) const {
  return context_.edit(BridgeContext::oscDestinations, context_.resolveOSCDestination(id),
                       [&](QList<OSCDestination>& list, qsizetype index) -> APIResult<APIOSCDestination> {
                         // A reference into edit's copy of the list; the stored destinations
                         // change only after the lambda returns. As it never refuses, a request
                         // without fields stores the list with equal content.
                         auto& destination = list[index];
                         if (body.name) destination.name = QString::fromStdString(*body.name);
                         if (body.host) destination.host = QString::fromStdString(*body.host);
                         if (body.port) destination.port = std::uint16_t(*body.port);
                         if (body.isEnabled) destination.isEnabled = *body.isEnabled;
                         return makeAPIOSCDestination(destination);
                       });
}

APIResult<void> BridgeControl::deleteOSCDestination(const std::string& id) const {
  return context_.remove(BridgeContext::oscDestinations, context_.resolveOSCDestination(id));
}

// Without a destination id the send's destination stays unset, while an id that resolves to
// nothing refuses the whole send.
APIResult<OSCSend> BridgeControl::oscSend(const APISendOSC& body) const {
  OSCSend send;
  if (body.destinationId) {
    // A send to nowhere is not "sent".
    send.destinationID = context_.resolveOSCDestination(*body.destinationId);
    if (!send.destinationID) return BridgeContext::refused(APIError::notFound("OSC destination not found"));
  }
  send.message.addressPattern = QString::fromStdString(body.addressPattern);
  for (const auto& argument : body.arguments.value_or(std::vector<APIOSCArgument>{})) {
    // An argument that does not convert is left out and the others keep their order: int "5", int
    // "x", string "a" gives 5 and "a".
    if (auto converted = oscArgument(argument.type, argument.value)) send.message.arguments.push_back(std::move(*converted));
  }
  return send;
}

// ---------------------------------------------------------------- MIDI

APIResult<MIDICommand> BridgeControl::midiCommand(const APISendMIDI& body) const {
  const auto& type = body.type;
  const auto channel = body.channel;
  // Numbers left out count as 0. They are filled in before the type is known, and each branch
  // below uses only those its event needs.
  const auto note = body.note.value_or(0);
  const auto velocity = body.velocity.value_or(0);
  const auto controller = body.controller.value_or(0);
  const auto value = body.value.value_or(0);
  const auto program = body.program.value_or(0);

  MIDICommand command;
  if (body.deviceId && !body.deviceId->empty()) {
    // A device is chosen only by a text that is a whole 32-bit number, such as "12"; otherwise the
    // command keeps its default device.
    if (const auto id = decimal<std::int32_t>(*body.deviceId)) command.device = MIDIDeviceIdentifier{*id, QString()};
  }
  if (type == "noteOn") {
    command.event = MIDIEvent::noteOn(channel, note, velocity);
  } else if (type == "noteOff") {
    command.event = MIDIEvent::noteOff(channel, note, velocity);
  } else if (type == "controlChange") {
    // The value is sent as an absolute setting of the controller, which is what Set stands for
    // here.
    command.event = MIDIEvent::controlChange(channel, controller, MIDIControlChange::Set{value});
  } else if (type == "programChange") {
    command.event = MIDIEvent::programChange(channel, program);
  } else {
    // Type names are compared exactly, so "noteon" ends here as well.
    return BridgeContext::refused(APIError::badRequest("Unknown MIDI type: " + type));
  }
  return command;
}

}  // namespace quorvel
