/*
 * Pins the value types behind automations: their texts, equality, hashes, clamping and parsing.
 * The tests build payloads, actions, steps, triggers and whole automations directly and compare
 * the results with literal strings, so a change in wording, spacing or number format fails here.
 * Ids take part in equality, which is why fresh values differ while copies match. No test shares
 * state with another, and nothing here waits or runs an action.
 */
#include "Automation/Automation.h"
#include "Automation/AutomationHash.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Passes the components on as plain doubles without limiting them, so a test can put out-of-range
// or not-a-number values into a colour.
QVColor color(double r, double g, double b, double a = 1) {
  QVColor c;
  c.set_red(r);
  c.set_green(g);
  c.set_blue(b);
  c.set_alpha(a);
  return c;
}

TEST(AutomationValues, NewFlashHasDefaultsAndItsOwnId) {
  FlashWindowPayload flash;
  FlashWindowPayload other;
  EXPECT_FALSE(flash.id.isNull());
  // A default-constructed flash draws a new id, so two fresh ones differ although their other
  // fields agree; a copy keeps the id and is equal.
  EXPECT_NE(flash, other);
  EXPECT_EQ(flash, FlashWindowPayload(flash));
  EXPECT_EQ(flash.repeats.value(), 1);
  EXPECT_EQ(flash.fontSize, 34);
  EXPECT_EQ(flash.duration, 0.5);
  EXPECT_EQ(flash.description(), "Once with color: #FFFFFF");
  AutomationAction action{flash};
  EXPECT_EQ(action.title(), "Flash window");
  EXPECT_EQ(action.description(), "Flash window Once with color: #FFFFFF");
}

TEST(AutomationValues, FlashRepeatsAreLimitedAndShown) {
  FlashWindowPayload flash;
  // Assigning to repeats clamps into 1 to 10 instead of refusing: 0 becomes 1 and 11 becomes 10.
  flash.repeats = 0;
  EXPECT_EQ(flash.repeats.value(), 1);
  flash.repeats = 11;
  EXPECT_EQ(flash.repeats.value(), 10);
  flash.repeats = 5;
  flash.color = color(1, 0.5, 0);
  // Channels are scaled to 255 and rounded: 0.5 gives 127.5, which becomes 128 and prints as 80.
  EXPECT_EQ(flash.description(), "5 times with color: #FF8000");
  // In this mode the text leaves the count out, although repeats still holds 5.
  flash.mode = FlashWindowPayload::Mode::untilAcknowledged;
  EXPECT_EQ(flash.description(), "Until acknowledged with color: #FF8000");
  // The other two components are clamped: 7 prints as FF and -3 as 00.
  flash.color = color(std::nan(""), 7, -3);  // never stops the program; not a number reads as mid-grey
  EXPECT_EQ(flash.description(), "Until acknowledged with color: #80FF00");
}

TEST(AutomationValues, DescriptionsOfActions) {
  const QUuid id = QUuid::fromString(QStringLiteral("12345678-9abc-def0-1234-56789abcdef0"));
  // A command without a device reads "Unknown" in the text. The expected string below takes the
  // event part from the event itself, so this test does not fix how a note is worded.
  MIDICommand noDevice{std::nullopt, MIDIEvent::noteOn(0, 60, 100)};
  struct Case {
    AutomationAction action;
    QString title;
    QString description;
  };
  // Actions without a payload repeat their title as description. Ids print in upper case without
  // braces although they were parsed from lower case, and a template such as {value} appears
  // unexpanded.
  const std::vector<Case> cases{
      {{AutomationAction::ShowWindow{}}, "Show window", "Show window"},
      {{AutomationAction::ScrollTranscriptToCurrent{}}, "Scroll transcript to current", "Scroll transcript to current"},
      {{AutomationAction::DecreaseTranscriptFontSize{}}, "Decrease font size", "Decrease font size"},
      {{AutomationAction::SelectChannel{id}}, "Select channel", "Select channel 12345678-9ABC-DEF0-1234-56789ABCDEF0"},
      {{ClearTranscriptPayload{AutomationTarget::all()}}, "Clear transcript",
       "Clear transcript - ClearTranscript(target: all channels)"},
      {{MarkTranscriptAsReadPayload{AutomationTarget::dynamic("Desk")}}, "Mark transcript as read",
       "Mark transcript as read - MarkTranscriptAsRead(target: dynamic channel (Desk))"},
      {{ClearTranscriptPayload{AutomationTarget::channel(id)}}, "Clear transcript",
       "Clear transcript - ClearTranscript(target: channel with id 12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
      {{SendTextToChannelPayload{AutomationTarget::selected(), "{value}"}}, "Send text to channel",
       "Send text to channel: {value}"},
      {{noDevice}, "Send midi", "Send MIDI Unknown " + noDevice.event.description()},
      {{OSCSend{std::nullopt, OSCMessage{"/go", {OSCArgument::int32(1)}}}}, "Send OSC", "Send OSC /go 1"},
      {{HTTPRequestPayload{HTTPMethod::post, "/hook", {}, {}, 5}}, "HTTP request", "HTTP POST /hook"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action.title(), c.title);
    EXPECT_EQ(c.action.description(), c.description);
  }
}

TEST(AutomationValues, StepsTargetsAndHeadersCompareByValue) {
  SequencedAutomationAction hide{QUuid::createUuid(), 1.5, {AutomationAction::HideWindow{}}};
  // The delay is printed with exactly one decimal, so a whole number still shows ".0".
  EXPECT_EQ(hide.description(), "Hide window after 1.5s");
  hide.delay = 0;
  EXPECT_EQ(hide.description(), "Hide window after 0.0s");
  SequencedAutomationAction a{QUuid::createUuid(), 2, {AutomationAction::ShowWindow{}}};
  SequencedAutomationAction b{QUuid::createUuid(), 2, {AutomationAction::ShowWindow{}}};
  // Same delay and same action, but each step has its own id, and that alone makes them unequal.
  EXPECT_NE(a, b);
  EXPECT_NE(AutomationTarget::dynamic("Desk"), AutomationTarget::dynamic("desk"));
  HTTPRequestPayload first, second;
  // The two maps are filled in opposite order; equality must depend on the pairs and not on
  // insertion order.
  first.headers["A"] = "1";
  first.headers["B"] = "2";
  second.headers["B"] = "2";
  second.headers["A"] = "1";
  EXPECT_EQ(first, second);
}

TEST(AutomationValues, EqualValuesHashAlike) {
  HTTPRequestPayload first, second;
  first.headers["A"] = "1";
  first.headers["B"] = "2";
  second.headers["B"] = "2";
  second.headers["A"] = "1";
  // 0.0 and -0.0 compare equal but have different bits, so a hash over the raw bits would break
  // the rule that equal values hash alike.
  first.timeout = 0.0;
  second.timeout = -0.0;
  EXPECT_EQ(qHash(first), qHash(second));
  const Automation automation = Automation::makeNew();
  const Automation copy = automation;
  EXPECT_EQ(std::hash<Automation>{}(automation), std::hash<Automation>{}(copy));
  // The automation id is the same on both sides; the difference comes from the new ids of the step
  // and flash inside, so the hash must cover more than the outer id.
  EXPECT_NE(std::hash<Automation>{}(automation), std::hash<Automation>{}(Automation::makeNew(automation.id)));
  EXPECT_NE(qHash(AutomationTrigger{MessageFilter{}}), qHash(AutomationTrigger{AutomationTrigger::HTTPWebhook{}}));
}

TEST(AutomationValues, HttpMethodsParseOnlyTheirRawValues) {
  // Matching is exact: no case folding and no trimming. Anything else yields nullopt, not a
  // default method.
  EXPECT_EQ(httpMethod("PATCH"), HTTPMethod::patch);
  EXPECT_EQ(httpMethod("DELETE"), HTTPMethod::delete_);
  EXPECT_EQ(httpMethod("Patch"), std::nullopt);
  EXPECT_EQ(httpMethod("get"), std::nullopt);
  EXPECT_EQ(httpMethod(" GET"), std::nullopt);
}

TEST(AutomationValues, NewAutomationAndItsText) {
  const QUuid id = QUuid::createUuid();
  const Automation automation = Automation::makeNew(id);
  EXPECT_EQ(automation.id, id);
  // The text is built as name, trigger, then steps. The empty keyword list leaves its separator
  // behind, hence the two spaces before the arrow.
  EXPECT_EQ(automation.description(),
            "Automation Name - Message with filters: Channel ID: Any, Keywords:  -> Flash window Once with color: "
            "#FFFFFF after 0.0s");
  EXPECT_NE(automation, Automation::makeNew(id));  // steps and flashes carry new ids
  EXPECT_EQ(automation.executionPolicy, AutomationExecutionPolicy::cancelAndRestart);
  EXPECT_EQ(description(AutomationExecutionPolicy::cancelAndRestart), "Cancel And Restart");
  EXPECT_EQ(description(AutomationExecutionPolicy::ignoreIfRunning), "Ignore If Running");
}

TEST(AutomationValues, TriggerTexts) {
  const QUuid id = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
  EXPECT_EQ((AutomationTrigger{MessageFilter{std::nullopt, {"fire", "smoke"}, false}}.description()),
            "Message with filters: Channel ID: Any, Keywords: fire,smoke");
  EXPECT_EQ((AutomationTrigger{MessageFilter{id, {}, false}}.description()),
            "Message with filters: Channel ID: AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE, Keywords: ");
  // Argument filters count in equality but are not shown in the text, so two different triggers
  // can read alike.
  OSCTrigger plain{"/a/*", {}};
  OSCTrigger filtered{"/a/*", {OSCArgumentFilter{OSCArgumentFilter::Any{}}}};
  EXPECT_EQ(AutomationTrigger{plain}.description(), "OSC: /a/*");
  EXPECT_EQ(AutomationTrigger{filtered}.description(), "OSC: /a/*");
  EXPECT_NE(AutomationTrigger{plain}, AutomationTrigger{filtered});
  EXPECT_EQ(AutomationTrigger{AutomationTrigger::HTTPWebhook{"door"}}.description(), "HTTP Webhook: /api/v1/webhooks/door");
  EXPECT_EQ(AutomationTrigger{AutomationTrigger::HTTPWebhook{""}}.description(), "HTTP Webhook: /api/v1/webhooks/");

  Automation automation = Automation::makeNew();
  automation.name = "Cue";
  automation.actions = {{QUuid::createUuid(), 1.5, {AutomationAction::ShowWindow{}}},
                        {QUuid::createUuid(), 2, {AutomationAction::HideWindow{}}}};
  // Steps are joined with a comma and a space, each with its own delay.
  EXPECT_TRUE(automation.description().endsWith(" -> Show window after 1.5s, Hide window after 2.0s"));
  // The URL carries a user, a password and a query. description() keeps them all, while
  // logDescription() drops them and leaves scheme, host and path.
  automation.actions = {{QUuid::createUuid(), 0, {HTTPRequestPayload{HTTPMethod::get, "https://u:p@h.example/x?key=s", {}, {}, 5}}}};
  EXPECT_TRUE(automation.description().endsWith("HTTP GET https://u:p@h.example/x?key=s after 0.0s"));
  EXPECT_TRUE(automation.logDescription().endsWith("HTTP GET https://h.example/x after 0.0s"));
}

TEST(AutomationValues, MidiTriggerDevicesKeepOrderAndDuplicates) {
  const MIDIDeviceIdentifier pad{7, "Pad"};
  Automation first = Automation::makeNew();
  first.trigger = {MIDICommand{pad, MIDIEvent::noteOn(0, 60, 0)}};
  Automation second = Automation::makeNew();
  // A copy of first, then disabled: its device is still listed, so disabling an automation does
  // not drop its device from the result.
  Automation third = first;
  third.enable = false;
  Automation noDevice = Automation::makeNew();
  noDevice.trigger = {MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 60, 0)}};
  // Of the four, second has the default message trigger and noDevice names no device, so both add
  // nothing; first and third each add the pad, giving two equal entries.
  const auto devices = triggerMIDIDevices({first, second, third, noDevice});
  // Must be an ASSERT, because the lines below index the result.
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], pad);
  EXPECT_EQ(devices[1], pad);
}

}  // namespace
}  // namespace quorvel
