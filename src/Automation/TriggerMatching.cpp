/*
 * Decides whether an incoming OSC message or MIDI command fits a trigger. For OSC, the address is
 * matched first and yields the captures; the argument filters can then still reject the message.
 * For MIDI, the devices are compared first and then the two events, field by field. No state is
 * kept between calls, so a pattern given as text is compiled again each time.
 */
#include "Automation/TriggerMatching.h"

#include "CommonHelpers/CanonicalText.h"
#include "Control/MIDIEndpointResolution.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel {
namespace {

// Channel 0 in the trigger stands for any channel: 0 accepts 5, while 3 accepts 3 alone.
bool channelAccepts(std::int64_t trigger, std::int64_t incoming) { return trigger == 0 || trigger == incoming; }

}  // namespace

std::optional<QString> oscPatternError(const QString& pattern) { return OSCAddressPattern(pattern).error(); }

std::optional<CapturedValues> matchOscAddress(const QString& address, const QString& pattern) {
  return OSCAddressPattern(pattern).match(address);
}

bool argumentFilterAccepts(const OSCArgumentFilter& filter, const OSCArgument& argument) {
  // The case numbers are positions in the filter's variant, so they must change together with the
  // order of its alternatives. An accessor that returns null refuses the argument; no other type
  // is tried.
  switch (filter.value.index()) {
    case 0: return true;
    case 1: {
      const auto& range = std::get<OSCArgumentFilter::Int32Range>(filter.value);
      const auto* v = argument.asInt32();
      return v && range.lower <= *v && *v <= range.upper;
    }
    case 2: {
      const auto& range = std::get<OSCArgumentFilter::Float32Range>(filter.value);
      const auto* v = argument.asFloat32();
      return v && !std::isnan(*v) && range.lower <= *v && *v <= range.upper;
    }
    case 3: {
      const auto* v = argument.asString();
      return v && sameCanonicalText(*v, std::get<QString>(filter.value));
    }
    default: {
      const auto* v = argument.asBool();
      return v && *v == std::get<bool>(filter.value);
    }
  }
}

std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCMessage& message) {
  return matchOscTrigger(trigger, OSCAddressPattern(trigger.addressPattern), message);
}

std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCAddressPattern& pattern,
                                              const OSCMessage& message) {
  auto captures = pattern.match(message.addressPattern);
  if (!captures) return std::nullopt;
  // Arguments beyond the last filter are ignored: two filters can accept a message with three
  // arguments, but refuse one with a single argument.
  if (message.arguments.size() < trigger.argumentFilters.size()) return std::nullopt;
  for (std::size_t i = 0; i < trigger.argumentFilters.size(); ++i)
    if (!argumentFilterAccepts(trigger.argumentFilters[i], message.arguments[i])) return std::nullopt;
  return captures;
}

bool midiEventMatches(const MIDIEvent& triggerEvent, const MIDIEvent& incoming) {
  // With equal indexes, the std::get calls on the incoming event below find the same alternative
  // and cannot throw.
  if (triggerEvent.value.index() != incoming.value.index()) return false;
  auto notesMatch = [](const MIDINotePayload& t, const MIDINotePayload& i) {
    return channelAccepts(t.channel.value(), i.channel.value()) && t.note.value() == i.note.value() &&
           (t.velocity.value() == 0 || t.velocity.value() == i.velocity.value());
  };
  if (const auto* on = std::get_if<MIDINoteOn>(&triggerEvent.value)) return notesMatch(*on, std::get<MIDINoteOn>(incoming.value));
  if (const auto* off = std::get_if<MIDINoteOff>(&triggerEvent.value))
    return notesMatch(*off, std::get<MIDINoteOff>(incoming.value));
  if (const auto* cc = std::get_if<MIDIControlChange>(&triggerEvent.value)) {
    const auto& other = std::get<MIDIControlChange>(incoming.value);
    if (!channelAccepts(cc->channel.value(), other.channel.value()) || cc->control.value() != other.control.value())
      return false;
    return cc->value == other.value;  // a NaN ramp duration equals nothing
  }
  const auto& program = std::get<MIDIProgramChange>(triggerEvent.value);
  const auto& other = std::get<MIDIProgramChange>(incoming.value);
  return channelAccepts(program.channel.value(), other.channel.value()) && program.program.value() == other.program.value();
}

bool midiTriggerMatches(const AutomationTrigger& trigger, const MIDICommand& command) {
  const auto* expected = trigger.midi();
  // A trigger or command without a device matches nothing, even when the events agree.
  if (!expected || !expected->device || !command.device) return false;
  if (!sameMIDIDevice(*expected->device, *command.device)) return false;
  return midiEventMatches(expected->event, command.event);
}

}  // namespace quorvel
