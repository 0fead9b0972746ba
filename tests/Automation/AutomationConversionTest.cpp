/*
 * Checks the conversion between automations and their protobuf messages in both directions.
 * sample() builds an automation with many kinds of action for the round trip, and withoutIds()
 * blanks the ids that change on the way so the rest can be compared. The other tests fill messages
 * by hand with missing, unknown or out-of-range values and state what the reader puts in their
 * place.
 */
#include "Automation/AutomationConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

Automation sample() {
  Automation automation = Automation::makeNew();
  automation.name = "Everything";
  automation.enable = false;
  automation.trigger = {OSCTrigger{"/ch/{n}", {{OSCArgumentFilter::Int32Range{1, 5}}, {QStringLiteral("go")}}}};
  automation.executionPolicy = AutomationExecutionPolicy::ignoreIfRunning;
  const QUuid channel = QUuid::createUuid();
  FlashWindowPayload flash;
  flash.repeats = 3;
  flash.text = "Alert";
  flash.cooldownPeriod = 2;
  flash.mode = FlashWindowPayload::Mode::untilAcknowledged;
  std::vector<AutomationAction> actions{
      {flash},
      {AutomationAction::ShowWindow{}},
      {AutomationAction::SelectChannel{channel}},
      {ClearTranscriptPayload{AutomationTarget::dynamic("Desk")}},
      {MarkTranscriptAsReadPayload{AutomationTarget::channel(channel)}},
      {SendTextToChannelPayload{AutomationTarget::all(), "Heard {value}"}},
      {MIDICommand{MIDIDeviceIdentifier{3, ""}, MIDIEvent::controlChange(2, 7, MIDIControlChange::Ramp{0, 127, 1.5})}},
      {OSCSend{QUuid::createUuid(), OSCMessage{"/out", {OSCArgument::impulse(), OSCArgument::null(), OSCArgument::blob("ab")}}}},
      {HTTPRequestPayload{HTTPMethod::patch, "http://127.0.0.1/x", {{"A", "{value}"}}, "b", 5}},
  };
  automation.actions.clear();
  double delay = -2;
  // The nine steps get delays from -2 to 6, so negative and zero delays make the trip too.
  for (auto& action : actions) automation.actions.push_back({QUuid::createUuid(), delay++, action});
  return automation;
}

// Steps and flash payloads come back with new ids; everything else is kept.
Automation withoutIds(Automation automation) {
  for (auto& step : automation.actions) {
    step.id = QUuid();
    // A flash payload has an id of its own besides the step's; get_if gives null for the other
    // actions, which are left alone.
    if (auto* flash = std::get_if<FlashWindowPayload>(&step.action.value)) flash->id = QUuid();
  }
  return automation;
}

TEST(AutomationConversion, RoundTripKeepsEverythingButStepIds) {
  const Automation automation = sample();
  const Automation read = automationFromMessage(makeAutomationMessage(automation));
  EXPECT_EQ(read.id, automation.id);
  // Step ids take part in equality and are made anew on reading, so the plain comparison must fail
  // and the next one needs the ids removed.
  EXPECT_NE(read, automation);
  EXPECT_EQ(withoutIds(read), withoutIds(automation));
  EXPECT_EQ(read.actions.front().delay, -2);

  // An automation holds one trigger and sample() uses OSC, so the other kinds are converted here
  // by themselves.
  for (const AutomationTrigger& trigger :
       {AutomationTrigger{MessageFilter{QUuid::createUuid(), {"fire", "smoke"}, true}},
        AutomationTrigger{MIDICommand{std::nullopt, MIDIEvent::programChange(4, 9)}},
        AutomationTrigger{AutomationTrigger::HTTPWebhook{"door"}}})
    EXPECT_EQ(triggerFromMessage(makeTriggerMessage(trigger)), trigger);
}

TEST(AutomationConversion, StoredIdsInEitherCase) {
  QVAutomation message;
  message.mutable_identifier()->set_string("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
  const Automation read = automationFromMessage(message);
  // The id is read in lower case and written in upper case.
  EXPECT_EQ(makeAutomationMessage(read).identifier().string(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  message.mutable_identifier()->set_string("not an id");
  // Text that is no id is replaced by a non-null id, so the automation can still be identified.
  EXPECT_FALSE(automationFromMessage(message).id.isNull());
  // No trigger: any text on any channel.
  EXPECT_EQ(read.trigger, AutomationTrigger{MessageFilter{}});
}

TEST(AutomationConversion, FallbacksForMissingAndUnknownValues) {
  QVAutomation message;
  message.set_execution_policy(QVAutomation::ExecutionPolicy(7));
  message.add_actions()->set_delay(1);  // no action
  auto* flash = message.add_actions()->mutable_action()->mutable_flash_window();
  flash->set_repeats(25);
  flash->set_duration(-1);
  auto* http = message.add_actions()->mutable_action()->mutable_http_request();
  http->set_method(QVAutomationAction::HTTPRequest::Method(9));
  message.add_actions()->mutable_action()->mutable_select_channel();
  message.add_actions()->mutable_action()->mutable_clear_transcript()->mutable_channel_id()->set_string("zz");
  message.add_actions()->mutable_action()->mutable_send_text_to_channel()->mutable_channel_id()->set_string("zz");
  message.add_actions()->mutable_action()->mutable_midi_send()->mutable_command()->mutable_event()->mutable_note_on()->set_channel(20);
  const Automation read = automationFromMessage(message);
  EXPECT_EQ(read.executionPolicy, AutomationExecutionPolicy::ignoreIfRunning);
  // No step is dropped, however little of it could be read, so the positions below match the order
  // of the add_actions() calls.
  ASSERT_EQ(read.actions.size(), 7u);

  const auto& defaultFlash = std::get<FlashWindowPayload>(read.actions[0].action.value);
  // A step without an action becomes a default flash, which is white, unlike the stored flash
  // without a colour below.
  EXPECT_EQ(defaultFlash.color, FlashWindowPayload::white());
  const auto& storedFlash = std::get<FlashWindowPayload>(read.actions[1].action.value);
  // Out-of-range values are treated in two ways: 25 repeats are limited to 10, while a duration of
  // -1 is replaced by 0.5.
  EXPECT_EQ(storedFlash.repeats.value(), 10);
  EXPECT_EQ(storedFlash.duration, 0.5);
  EXPECT_EQ(storedFlash.fontSize, 34);
  EXPECT_EQ(storedFlash.color, QVColor());  // stored without colour: all zero
  const auto& request = std::get<HTTPRequestPayload>(read.actions[2].action.value);
  // The unknown method falls back to POST, and the timeout that was never set to 30.
  EXPECT_EQ(request.method, HTTPMethod::post);
  EXPECT_EQ(request.timeout, 30);
  EXPECT_FALSE(std::get<AutomationAction::SelectChannel>(read.actions[3].action.value).channelID.isNull());
  EXPECT_EQ(std::get<ClearTranscriptPayload>(read.actions[4].action.value).target, AutomationTarget::all());
  // The same unreadable channel id gives different targets: clearing falls back to all channels,
  // sending text to the selected one.
  EXPECT_EQ(std::get<SendTextToChannelPayload>(read.actions[5].action.value).target, AutomationTarget::selected());
  const auto& note = std::get<MIDINoteOn>(std::get<MIDICommand>(read.actions[6].action.value).event.value);
  // Channel 20 is limited to 16, the highest MIDI channel.
  EXPECT_EQ(note.channel.value(), 16);
}

TEST(AutomationConversion, OscAndMidiFallbacks) {
  QVOSCTrigger trigger;
  trigger.add_argument_filters()->mutable_int32_range()->set_lower(9);
  trigger.mutable_argument_filters(0)->mutable_int32_range()->set_upper(2);
  trigger.add_argument_filters()->mutable_float32_range()->set_lower(std::nanf(""));
  // A filter with no kind set is still kept and reads as one that accepts any argument.
  trigger.add_argument_filters();
  const OSCTrigger read = oscTriggerFromMessage(trigger);
  EXPECT_EQ(read.addressPattern, "/*");
  ASSERT_EQ(read.argumentFilters.size(), 3u);
  // Ranges are kept as stored (an inverted or NaN range matches nothing; it is not widened).
  EXPECT_EQ(read.argumentFilters[0], (OSCArgumentFilter{OSCArgumentFilter::Int32Range{9, 2}}));
  const auto* nanRange = std::get_if<OSCArgumentFilter::Float32Range>(&read.argumentFilters[1].value);
  ASSERT_NE(nanRange, nullptr);
  // NaN is unequal to itself, so this filter cannot be checked with EXPECT_EQ like its neighbours.
  EXPECT_TRUE(std::isnan(nanRange->lower));
  EXPECT_EQ(read.argumentFilters[2], (OSCArgumentFilter{OSCArgumentFilter::Any{}}));
  const QVOSCTrigger written = makeOSCTriggerMessage(read);
  EXPECT_EQ(written.argument_filters(0).int32_range().lower(), 9);
  EXPECT_EQ(written.argument_filters(0).int32_range().upper(), 2);
  EXPECT_TRUE(std::isnan(written.argument_filters(1).float32_range().lower()));

  QVOSCMessage message;
  // Setting the field is what selects the impulse; its false value is ignored. The argument added
  // next has nothing set and reads as null.
  message.add_arguments()->set_impulse(false);
  message.add_arguments();
  const OSCMessage readMessage = oscMessageFromMessage(message);
  EXPECT_EQ(readMessage.addressPattern, "");
  EXPECT_EQ(readMessage.arguments, (std::vector<OSCArgument>{OSCArgument::impulse(), OSCArgument::null()}));

  QVMIDIEvent cc;
  cc.mutable_control_change()->set_value(300);
  // Reading keeps 300 although a MIDI data byte ends at 127; controller and channel were not set
  // and read as 0.
  EXPECT_EQ(midiEventFromMessage(cc), MIDIEvent::controlChange(0, 0, MIDIControlChange::Set{300}));
  // An event with nothing set reads as a note-on with all zeros.
  EXPECT_EQ(midiEventFromMessage(QVMIDIEvent()), MIDIEvent::noteOn(0, 0, 0));
  const MIDIEvent negative = MIDIEvent::controlChange(0, 0, MIDIControlChange::Set{-5});
  EXPECT_EQ(makeMIDIEventMessage(negative).control_change().value(), 0u);  // limited, never wrapped
}

}  // namespace
}  // namespace quorvel
