/*
 * Translates automations, with their triggers, actions, MIDI and OSC parts, between the in-memory
 * types and the stored protobuf messages. Each part has a reader and a writer; the ones for a
 * whole automation call those for its trigger and steps, which in turn call the MIDI, OSC, flash
 * and HTTP ones. Stored choices are oneof fields, so writers must select a case even when it
 * carries no data, and readers switch on the case and give an unset or unknown one a default. The
 * functions share no state, but each pair must agree on cases and fallbacks, so change both sides
 * together.
 */
#include "Automation/AutomationConversion.h"

#include "CommonHelpers/UuidRawValue.h"

#include <algorithm>
#include <limits>

namespace quorvel {
namespace {

// Gives none both for an absent id and for text that does not parse, so callers cannot tell these
// apart. Each caller picks the consequence: automations and channel selection substitute a new id,
// while message filters and OSC destinations stay without one.
std::optional<QUuid> readID(bool present, const QVUUID& message) {
  if (!present) return std::nullopt;
  return UuidRawValue::fromText(std::string_view(message.string()));
}

QVUUID makeID(const QUuid& id) {
  QVUUID message;
  message.set_string(UuidRawValue::toStdString(id));
  return message;
}

// Both directions go through UTF-8, the encoding protobuf expects of its string fields.
QString text(const std::string& s) { return QString::fromStdString(s); }
std::string stdText(const QString& s) { return s.toStdString(); }

// Limits a signed value to the unsigned 32-bit range before narrowing. A bare cast would wrap: -1
// would be stored as 4294967295, whereas here it becomes 0, and 5000000000 becomes 4294967295.
std::uint32_t storedNumber(std::int64_t value) {
  return std::uint32_t(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Targets of the three transcript actions share one stored shape.
template <class M>
AutomationTarget targetFromMessage(const M& message, AutomationTarget fallback) {
  // M can be any message whose target oneof has these four cases. The fallback comes from the
  // caller because the actions differ in what a missing target means.
  switch (message.target_case()) {
    case M::kChannelId: {
      // An id that does not parse is treated like a missing target, so the action keeps its kind
      // and takes the caller's fallback.
      if (auto id = UuidRawValue::fromText(std::string_view(message.channel_id().string())))
        return AutomationTarget::channel(*id);
      return fallback;
    }
    case M::kAll: return AutomationTarget::all();
    case M::kSelected: return AutomationTarget::selected();
    case M::kDynamicChannel: return AutomationTarget::dynamic(text(message.dynamic_channel()));
    default: return fallback;
  }
}

// Counterpart of targetFromMessage for the same message types.
template <class M>
void writeTarget(const AutomationTarget& target, M& message) {
  // The numbers are positions in the target's variant: all, selected, channel, dynamic. Reordering
  // those alternatives without changing the cases would store the wrong target or make std::get
  // throw.
  switch (target.value.index()) {
    // Calling the mutable accessor is what selects the oneof case; the message itself stays empty.
    // Without the call the target would read back as the caller's fallback.
    case 0: message.mutable_all(); break;
    case 1: message.mutable_selected(); break;
    case 2: *message.mutable_channel_id() = makeID(std::get<AutomationTarget::Channel>(target.value).id); break;
    default: message.set_dynamic_channel(stdText(std::get<AutomationTarget::Dynamic>(target.value).name)); break;
  }
}

// Reads a flash field by field, replacing only the values that cannot be used as stored.
FlashWindowPayload flashFromMessage(const QVAutomationAction::FlashWindow& message) {
  FlashWindowPayload flash;
  // Colour is a submessage, so its presence can be tested, unlike the plain numbers below.
  flash.color = message.has_color() ? message.color() : QVColor();
  flash.repeats = std::int64_t(message.repeats());
  flash.text = text(message.text());
  // An unset number reads as 0, so 0 stands for "not given" here. Negative and NaN sizes also fail
  // the comparison and become 34; a stored 12 stays 12. The duration below follows the same rule
  // with 0.5.
  flash.fontSize = message.font_size() > 0 ? message.font_size() : 34;
  flash.duration = message.duration() > 0 ? message.duration() : 0.5;
  // Taken as stored, since a cooldown of 0 is kept and not replaced by a default.
  flash.cooldownPeriod = message.cooldown();
  // Mode numbers other than UNTIL_ACKNOWLEDGED, including ones this build does not know, read as
  // timed.
  flash.mode = message.mode() == QVAutomationAction::FlashWindow::UNTIL_ACKNOWLEDGED
                   ? FlashWindowPayload::Mode::untilAcknowledged
                   : FlashWindowPayload::Mode::timed;
  return flash;
}

QVAutomationAction::FlashWindow makeFlashMessage(const FlashWindowPayload& flash) {
  QVAutomationAction::FlashWindow message;
  *message.mutable_color() = flash.color;
  // The in-memory count is a signed 64-bit number but the stored one is unsigned, hence the clamp.
  message.set_repeats(storedNumber(flash.repeats.value()));
  message.set_text(stdText(flash.text));
  message.set_font_size(flash.fontSize);
  message.set_duration(flash.duration);
  message.set_cooldown(flash.cooldownPeriod);
  message.set_mode(flash.mode == FlashWindowPayload::Mode::untilAcknowledged
                       ? QVAutomationAction::FlashWindow::UNTIL_ACKNOWLEDGED
                       : QVAutomationAction::FlashWindow::TIMED);
  return message;
}

HTTPRequestPayload httpFromMessage(const QVAutomationAction::HTTPRequest& message) {
  using M = QVAutomationAction::HTTPRequest;
  HTTPRequestPayload request;
  // Maps by name, so the stored numbering and the order of HTTPMethod need not match.
  switch (message.method()) {
    case M::GET: request.method = HTTPMethod::get; break;
    case M::PUT: request.method = HTTPMethod::put; break;
    case M::PATCH: request.method = HTTPMethod::patch; break;
    case M::DELETE: request.method = HTTPMethod::delete_; break;
    // Covers POST itself as well as method numbers this build does not know.
    default: request.method = HTTPMethod::post; break;
  }
  request.url = text(message.url());
  for (const auto& [name, value] : message.headers()) request.headers[text(name)] = text(value);
  request.body = text(message.body());
  // As with the flash numbers, 0 or less counts as not given: a stored 0 becomes 30, a stored 5
  // stays 5.
  request.timeout = message.timeout() > 0 ? message.timeout() : 30;
  return request;
}

QVAutomationAction::HTTPRequest makeHttpMessage(const HTTPRequestPayload& request) {
  using M = QVAutomationAction::HTTPRequest;
  M message;
  // Indexed by the numeric value of HTTPMethod, so the entries must stand in that enumeration's
  // order, starting at 0. For example, the method with value 2 is stored as PUT. A new method
  // needs an entry here and a case in httpFromMessage.
  static constexpr M::Method methods[] = {M::GET, M::POST, M::PUT, M::PATCH, M::DELETE};
  message.set_method(methods[int(request.method)]);
  message.set_url(stdText(request.url));
  // Protobuf keeps map fields unordered, so the order of headers is not part of what is stored.
  for (const auto& [name, value] : request.headers) (*message.mutable_headers())[stdText(name)] = stdText(value);
  message.set_body(stdText(request.body));
  message.set_timeout(request.timeout);
  return message;
}

OSCArgumentFilter filterFromMessage(const QVOSCArgumentFilter& message) {
  // Only the selected case is looked at, and the fields of other filter kinds play no part.
  switch (message.filter_case()) {
    // Ranges are taken as stored; one with a NaN bound or its lower bound above its upper matches nothing.
    case QVOSCArgumentFilter::kInt32Range:
      return {OSCArgumentFilter::Int32Range{message.int32_range().lower(), message.int32_range().upper()}};
    case QVOSCArgumentFilter::kFloat32Range:
      return {OSCArgumentFilter::Float32Range{message.float32_range().lower(), message.float32_range().upper()}};
    case QVOSCArgumentFilter::kExactString: return {text(message.exact_string())};
    case QVOSCArgumentFilter::kExactBool: return {message.exact_bool()};
    // Takes both the stored match-any case and a filter with nothing set, so an empty filter
    // accepts its argument whatever it is.
    default: return {OSCArgumentFilter::Any{}};
  }
}

QVOSCArgumentFilter makeFilterMessage(const OSCArgumentFilter& filter) {
  QVOSCArgumentFilter message;
  // Positions in the filter's variant: any, int32 range, float32 range, string, bool. They must
  // follow the order of its alternatives.
  switch (filter.value.index()) {
    // The reader looks at which case is set and ignores the value, but the field has to be
    // assigned for the case to be selected.
    case 0: message.set_match_any(true); break;
    case 1: {
      const auto& range = std::get<OSCArgumentFilter::Int32Range>(filter.value);
      message.mutable_int32_range()->set_lower(range.lower);
      message.mutable_int32_range()->set_upper(range.upper);
      break;
    }
    case 2: {
      const auto& range = std::get<OSCArgumentFilter::Float32Range>(filter.value);
      message.mutable_float32_range()->set_lower(range.lower);
      message.mutable_float32_range()->set_upper(range.upper);
      break;
    }
    case 3: message.set_exact_string(stdText(std::get<QString>(filter.value))); break;
    default: message.set_exact_bool(std::get<bool>(filter.value)); break;
  }
  return message;
}

}  // namespace

// Builds the automation from its parts' readers, keeping steps in stored order. An empty message
// gives a usable value: a new id, a message trigger without a channel or keywords, and no steps.
Automation automationFromMessage(const QVAutomation& message) {
  Automation automation;
  // With a missing or unreadable id, reading the same message twice gives two automations with
  // different ids. A caller that needs a stable id has to keep the result or write it back.
  automation.id = readID(message.has_identifier(), message.identifier()).value_or(QUuid::createUuid());
  automation.name = text(message.name());
  automation.enable = message.enable();
  // An absent trigger needs no test, because protobuf returns an empty default message and
  // triggerFromMessage handles its unset case.
  automation.trigger = triggerFromMessage(message.trigger());
  for (const auto& step : message.actions()) {
    SequencedAutomationAction sequenced;
    sequenced.delay = step.delay();
    // A step without an action is kept as a default flash and not dropped, so the number of steps
    // and their delays stay as stored.
    sequenced.action = step.has_action() ? actionFromMessage(step.action()) : AutomationAction{FlashWindowPayload{}};
    automation.actions.push_back(std::move(sequenced));
  }
  // Unset and unknown policies read as ignoreIfRunning.
  automation.executionPolicy = message.execution_policy() == QVAutomation::EXECUTION_POLICY_CANCEL_AND_RESTART
                                   ? AutomationExecutionPolicy::cancelAndRestart
                                   : AutomationExecutionPolicy::ignoreIfRunning;
  return automation;
}

// Writes the automation's own id, so it survives a round trip through automationFromMessage.
QVAutomation makeAutomationMessage(const Automation& automation) {
  QVAutomation message;
  *message.mutable_identifier() = makeID(automation.id);
  message.set_name(stdText(automation.name));
  message.set_enable(automation.enable);
  *message.mutable_trigger() = makeTriggerMessage(automation.trigger);
  for (const auto& step : automation.actions) {
    // The new step belongs to the message; the pointer is only for filling it in. Just the delay
    // and the action are written, as the stored step is read back from those two.
    auto* stored = message.add_actions();
    stored->set_delay(step.delay);
    *stored->mutable_action() = makeActionMessage(step.action);
  }
  message.set_execution_policy(automation.executionPolicy == AutomationExecutionPolicy::cancelAndRestart
                                   ? QVAutomation::EXECUTION_POLICY_CANCEL_AND_RESTART
                                   : QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING);
  return message;
}

// One automation per message in the same order, so indexes in the two lists correspond. A damaged
// entry still yields an element.
std::vector<Automation> automationsFromMessages(const QList<QVAutomation>& messages) {
  std::vector<Automation> list;
  list.reserve(std::size_t(messages.size()));
  for (const auto& message : messages) list.push_back(automationFromMessage(message));
  return list;
}

// Keeps the order of the input, matching automationsFromMessages.
QList<QVAutomation> makeAutomationMessages(const std::vector<Automation>& automations) {
  QList<QVAutomation> list;
  for (const auto& automation : automations) list.append(makeAutomationMessage(automation));
  return list;
}

// Each case hands an absent inner message on to the next reader. For example, a MIDI trigger
// stored without a command becomes a command with no device and the event noteOn(0, 0, 0).
AutomationTrigger triggerFromMessage(const QVAutomationTrigger& message) {
  switch (message.event_case()) {
    case QVAutomationTrigger::kMessageReceived: {
      const auto& filter = message.message_received().filter();
      MessageFilter result;
      // No id here leaves the filter without a channel; an unreadable id gives the same result.
      result.channelID = readID(filter.has_filter_channel_id(), filter.filter_channel_id());
      for (const auto& keyword : filter.filter_keywords()) result.keywords << text(keyword);
      result.triggerEarly = filter.trigger_early();
      return {result};
    }
    case QVAutomationTrigger::kMidiReceived: return {midiCommandFromMessage(message.midi_received().command())};
    case QVAutomationTrigger::kOscReceived: return {oscTriggerFromMessage(message.osc_received().trigger())};
    case QVAutomationTrigger::kHttpWebhook:
      return {AutomationTrigger::HTTPWebhook{text(message.http_webhook().path())}};
    // A trigger with no event set becomes a message trigger with a default filter.
    default: return {MessageFilter{}};
  }
}

// Tries each kind of trigger through its accessor, which gives a null pointer when another kind is
// held.
QVAutomationTrigger makeTriggerMessage(const AutomationTrigger& trigger) {
  QVAutomationTrigger message;
  if (const auto* filter = trigger.message()) {
    // Reaching for the nested filter also selects the message-received event, so a filter with no
    // channel and no keywords is still stored as this kind.
    auto* stored = message.mutable_message_received()->mutable_filter();
    // Written only when present, because the reader uses the field's presence to tell a chosen
    // channel from none.
    if (filter->channelID) *stored->mutable_filter_channel_id() = makeID(*filter->channelID);
    for (const auto& keyword : filter->keywords) stored->add_filter_keywords(stdText(keyword));
    stored->set_trigger_early(filter->triggerEarly);
  } else if (const auto* command = trigger.midi()) {
    *message.mutable_midi_received()->mutable_command() = makeMIDICommandMessage(*command);
  } else if (const auto* osc = trigger.osc()) {
    *message.mutable_osc_received()->mutable_trigger() = makeOSCTriggerMessage(*osc);
  } else {
    // Relies on the tests above having ruled out the other kinds. A new kind of trigger needs its
    // own branch before this one, as well as a case in triggerFromMessage.
    message.mutable_http_webhook()->set_path(stdText(trigger.httpWebhook()->path));
  }
  return message;
}

// Converts the one action that is set. Actions without data are recognised by their case alone.
AutomationAction actionFromMessage(const QVAutomationAction& message) {
  using A = AutomationAction;
  using M = QVAutomationAction;
  switch (message.action_case()) {
    case M::kFlashWindow: return {flashFromMessage(message.flash_window())};
    case M::kShowWindow: return {A::ShowWindow{}};
    case M::kHideWindow: return {A::HideWindow{}};
    case M::kSelectChannel: {
      const auto& select = message.select_channel();
      // A missing or unreadable channel id is replaced by a random one, so the step remains a
      // channel selection but will practically match no existing channel.
      return {A::SelectChannel{readID(select.has_channel_id(), select.channel_id()).value_or(QUuid::createUuid())}};
    }
    case M::kSelectPreviousChannel: return {A::SelectPreviousChannel{}};
    case M::kSelectNextChannel: return {A::SelectNextChannel{}};
    case M::kScrollTranscriptUp: return {A::ScrollTranscriptUp{}};
    case M::kScrollTranscriptDown: return {A::ScrollTranscriptDown{}};
    case M::kScrollTranscriptToCurrent: return {A::ScrollTranscriptToCurrent{}};
    case M::kMidiSend: return {midiCommandFromMessage(message.midi_send().command())};
    case M::kClearTranscript:
      // Clearing and marking as read fall back to all channels when no usable target is stored,
      // whereas sending text below falls back to the selected one.
      return {ClearTranscriptPayload{targetFromMessage(message.clear_transcript(), AutomationTarget::all())}};
    case M::kMarkTranscriptAsRead:
      return {MarkTranscriptAsReadPayload{targetFromMessage(message.mark_transcript_as_read(), AutomationTarget::all())}};
    case M::kIncreaseTranscriptFontSize: return {A::IncreaseTranscriptFontSize{}};
    case M::kDecreaseTranscriptFontSize: return {A::DecreaseTranscriptFontSize{}};
    case M::kOscSend: return {oscSendFromMessage(message.osc_send().osc_send())};
    case M::kSendTextToChannel: {
      const auto& send = message.send_text_to_channel();
      // The accessor ends in an underscore because protobuf renames fields that clash with C++
      // keywords, here "template".
      return {SendTextToChannelPayload{targetFromMessage(send, AutomationTarget::selected()), text(send.template_())}};
    }
    case M::kHttpRequest: return {httpFromMessage(message.http_request())};
    // An unset or unknown action becomes a default flash, the same value automationFromMessage
    // gives a step that has no action at all.
    default: return {FlashWindowPayload{}};
  }
}

// Counterpart of actionFromMessage. A new kind of action needs a branch here and a case there:
// without the branch the message would leave with no action set and read back as a default flash.
QVAutomationAction makeActionMessage(const AutomationAction& action) {
  using A = AutomationAction;
  QVAutomationAction message;
  const auto& v = action.value;
  // The variant holds one alternative, so at most one branch runs. For actions without data the
  // bare mutable call is the whole conversion, as it selects the case.
  if (const auto* flash = std::get_if<FlashWindowPayload>(&v)) *message.mutable_flash_window() = makeFlashMessage(*flash);
  else if (std::holds_alternative<A::ShowWindow>(v)) message.mutable_show_window();
  else if (std::holds_alternative<A::HideWindow>(v)) message.mutable_hide_window();
  else if (const auto* select = std::get_if<A::SelectChannel>(&v))
    *message.mutable_select_channel()->mutable_channel_id() = makeID(select->channelID);
  else if (std::holds_alternative<A::SelectPreviousChannel>(v)) message.mutable_select_previous_channel();
  else if (std::holds_alternative<A::SelectNextChannel>(v)) message.mutable_select_next_channel();
  else if (std::holds_alternative<A::ScrollTranscriptUp>(v)) message.mutable_scroll_transcript_up();
  else if (std::holds_alternative<A::ScrollTranscriptDown>(v)) message.mutable_scroll_transcript_down();
  else if (std::holds_alternative<A::ScrollTranscriptToCurrent>(v)) message.mutable_scroll_transcript_to_current();
  else if (const auto* clear = std::get_if<ClearTranscriptPayload>(&v)) writeTarget(clear->target, *message.mutable_clear_transcript());
  else if (const auto* mark = std::get_if<MarkTranscriptAsReadPayload>(&v))
    writeTarget(mark->target, *message.mutable_mark_transcript_as_read());
  else if (std::holds_alternative<A::IncreaseTranscriptFontSize>(v)) message.mutable_increase_transcript_font_size();
  else if (std::holds_alternative<A::DecreaseTranscriptFontSize>(v)) message.mutable_decrease_transcript_font_size();
  else if (const auto* command = std::get_if<MIDICommand>(&v))
    *message.mutable_midi_send()->mutable_command() = makeMIDICommandMessage(*command);
  else if (const auto* send = std::get_if<OSCSend>(&v))
    *message.mutable_osc_send()->mutable_osc_send() = makeOSCSendMessage(*send);
  else if (const auto* textSend = std::get_if<SendTextToChannelPayload>(&v)) {
    auto* stored = message.mutable_send_text_to_channel();
    // Target and template are separate fields of one message, so the order of these two writes
    // does not matter.
    writeTarget(textSend->target, *stored);
    stored->set_template_(stdText(textSend->templateText));
  } else if (const auto* request = std::get_if<HTTPRequestPayload>(&v))
    *message.mutable_http_request() = makeHttpMessage(*request);
  return message;
}

MIDICommand midiCommandFromMessage(const QVMIDICommand& message) {
  MIDICommand command;
  // The device is optional and its presence is kept: a command stored without one reads back
  // without one, not with an empty name.
  if (message.has_device()) command.device = MIDIDeviceIdentifier{message.device().identifier(), text(message.device().name())};
  command.event = midiEventFromMessage(message.event());
  return command;
}

QVMIDICommand makeMIDICommandMessage(const MIDICommand& command) {
  QVMIDICommand message;
  // Touching mutable_device would mark the device as present, so it must stay inside this test.
  if (command.device) {
    message.mutable_device()->set_identifier(command.device->identifier);
    message.mutable_device()->set_name(stdText(command.device->name));
  }
  *message.mutable_event() = makeMIDIEventMessage(command.event);
  return message;
}

MIDIEvent midiEventFromMessage(const QVMIDIEvent& message) {
  // Clamped fields limit what is stored to their bounds.
  switch (message.eventType_case()) {
    case QVMIDIEvent::kNoteOn: {
      const auto& m = message.note_on();
      return MIDIEvent::noteOn(m.channel(), m.note(), m.velocity());
    }
    case QVMIDIEvent::kNoteOff: {
      const auto& m = message.note_off();
      return MIDIEvent::noteOff(m.channel(), m.note(), m.velocity());
    }
    // The two stored kinds of control change, a set value and a ramp, both become one
    // MIDIControlChange with a different value inside.
    case QVMIDIEvent::kControlChange: {
      const auto& m = message.control_change();
      return MIDIEvent::controlChange(m.channel(), m.control(), MIDIControlChange::Set{m.value()});
    }
    case QVMIDIEvent::kControlChangeRamp: {
      const auto& m = message.control_change_ramp();
      return MIDIEvent::controlChange(m.channel(), m.control(),
                                      MIDIControlChange::Ramp{m.startvalue(), m.endvalue(), m.duration()});
    }
    case QVMIDIEvent::kProgramChange: {
      const auto& m = message.program_change();
      return MIDIEvent::programChange(m.channel(), m.program());
    }
    // Stands in for an event that is unset or of an unknown kind, so a command still holds a valid
    // event.
    default: return MIDIEvent::noteOn(0, 0, 0);
  }
}

// Counterpart of midiEventFromMessage. Numbers go through storedNumber because the in-memory
// fields are signed and the stored ones are not.
QVMIDIEvent makeMIDIEventMessage(const MIDIEvent& event) {
  QVMIDIEvent message;
  const auto& v = event.value;
  if (const auto* on = std::get_if<MIDINoteOn>(&v)) {
    auto* m = message.mutable_note_on();
    m->set_channel(storedNumber(on->channel.value()));
    m->set_note(storedNumber(on->note.value()));
    m->set_velocity(storedNumber(on->velocity.value()));
  } else if (const auto* off = std::get_if<MIDINoteOff>(&v)) {
    auto* m = message.mutable_note_off();
    m->set_channel(storedNumber(off->channel.value()));
    m->set_note(storedNumber(off->note.value()));
    m->set_velocity(storedNumber(off->velocity.value()));
  } else if (const auto* cc = std::get_if<MIDIControlChange>(&v)) {
    // Splits control changes back into the two stored messages that the reader joins, depending on
    // whether the value is fixed or a ramp.
    if (const auto* set = std::get_if<MIDIControlChange::Set>(&cc->value)) {
      auto* m = message.mutable_control_change();
      m->set_channel(storedNumber(cc->channel.value()));
      m->set_control(storedNumber(cc->control.value()));
      m->set_value(storedNumber(set->value));
    } else {
      // Set was ruled out above, so this must be a ramp; std::get would throw for anything else.
      const auto& ramp = std::get<MIDIControlChange::Ramp>(cc->value);
      auto* m = message.mutable_control_change_ramp();
      m->set_channel(storedNumber(cc->channel.value()));
      m->set_control(storedNumber(cc->control.value()));
      m->set_startvalue(storedNumber(ramp.startValue));
      m->set_endvalue(storedNumber(ramp.endValue));
      m->set_duration(ramp.duration);
    }
  } else {
    // The last remaining kind. A further event kind would make this std::get throw until it has
    // its own branch.
    const auto& program = std::get<MIDIProgramChange>(v);
    auto* m = message.mutable_program_change();
    m->set_channel(storedNumber(program.channel.value()));
    m->set_program(storedNumber(program.program.value()));
  }
  return message;
}

OSCMessage oscMessageFromMessage(const QVOSCMessage& message) {
  OSCMessage result;
  result.addressPattern = text(message.address_pattern());
  for (const auto& argument : message.arguments()) {
    // Every stored argument adds exactly one result, so positions are preserved: if the second of
    // three is unreadable, the third is still the third.
    switch (argument.value_case()) {
      case QVOSCArgument::kIntValue: result.arguments.push_back(OSCArgument::int32(argument.int_value())); break;
      case QVOSCArgument::kFloatValue: result.arguments.push_back(OSCArgument::float32(argument.float_value())); break;
      case QVOSCArgument::kStringValue: result.arguments.push_back(OSCArgument::string(text(argument.string_value()))); break;
      case QVOSCArgument::kBoolValue: result.arguments.push_back(OSCArgument::boolean(argument.bool_value())); break;
      case QVOSCArgument::kBlobValue:
        // The length is passed explicitly, so zero bytes inside the blob are kept. The constructor
        // copies the bytes, and the result does not depend on the message's lifetime.
        result.arguments.push_back(
            OSCArgument::blob(QByteArray(argument.blob_value().data(), qsizetype(argument.blob_value().size()))));
        break;
      case QVOSCArgument::kImpulse: result.arguments.push_back(OSCArgument::impulse()); break;
      // Serves both a stored null and an argument with no value set.
      default: result.arguments.push_back(OSCArgument::null()); break;
    }
  }
  return result;
}

QVOSCMessage makeOSCMessageMessage(const OSCMessage& message) {
  QVOSCMessage result;
  result.set_address_pattern(stdText(message.addressPattern));
  for (const auto& argument : message.arguments) {
    auto* stored = result.add_arguments();
    // Each accessor gives a pointer only for its own type, so the first match decides. The blob is
    // written with its size to keep embedded zero bytes. Impulse and null carry no data, and their
    // flag is set only to select the case.
    if (const auto* i = argument.asInt32()) stored->set_int_value(*i);
    else if (const auto* f = argument.asFloat32()) stored->set_float_value(*f);
    else if (const auto* s = argument.asString()) stored->set_string_value(stdText(*s));
    else if (const auto* b = argument.asBool()) stored->set_bool_value(*b);
    else if (const auto* blob = argument.asBlob()) stored->set_blob_value(std::string(blob->constData(), std::size_t(blob->size())));
    else if (std::holds_alternative<OSCArgument::Impulse>(argument.value)) stored->set_impulse(true);
    else stored->set_null_value(true);
  }
  return result;
}

OSCTrigger oscTriggerFromMessage(const QVOSCTrigger& message) {
  OSCTrigger trigger;
  trigger.addressPattern = message.address_pattern().empty() ? QStringLiteral("/*") : text(message.address_pattern());
  // Filters keep their stored order.
  for (const auto& filter : message.argument_filters()) trigger.argumentFilters.push_back(filterFromMessage(filter));
  return trigger;
}

QVOSCTrigger makeOSCTriggerMessage(const OSCTrigger& trigger) {
  QVOSCTrigger message;
  message.set_address_pattern(stdText(trigger.addressPattern));
  for (const auto& filter : trigger.argumentFilters) *message.add_argument_filters() = makeFilterMessage(filter);
  return message;
}

OSCSend oscSendFromMessage(const QVOSCSend& message) {
  OSCSend send;
  // An unreadable destination id reads as no destination, unlike an automation's own id, which is
  // replaced by a new one.
  send.destinationID = readID(message.has_destination_id(), message.destination_id());
  send.message = oscMessageFromMessage(message.message());
  return send;
}

QVOSCSend makeOSCSendMessage(const OSCSend& send) {
  QVOSCSend message;
  // Left out when there is none, so that the reader's presence test gives none again.
  if (send.destinationID) *message.mutable_destination_id() = makeID(*send.destinationID);
  *message.mutable_message() = makeOSCMessageMessage(send.message);
  return message;
}

}  // namespace quorvel
