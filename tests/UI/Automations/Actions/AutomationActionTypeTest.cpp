/*
 * Pins the link between action kinds, their titles and the default action each kind starts from.
 * Two tests loop over kAllAutomationActionTypes, so a kind added there is checked for a matching
 * default at once, while its title must be added by hand to the expected list, in the same
 * position.
 */
#include "UI/Automations/Actions/AutomationActionType.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(AutomationActionType, EveryKindIsTheKindOfItsDefaultAction) {
  for (AutomationActionType type : kAllAutomationActionTypes) {
    // A round trip from kind to default action and back; the title in the message tells which kind
    // failed.
    EXPECT_EQ(actionType(defaultAction(type)), type) << title(type).toStdString();
  }
}

TEST(AutomationActionType, TitlesInPickerOrder) {
  QStringList titles;
  for (AutomationActionType type : kAllAutomationActionTypes) titles << title(type);
  // Lists are compared in order, so moving a kind fails this test just as renaming one does.
  EXPECT_EQ(titles, (QStringList{"Flash Window", "Show Window", "Hide Window", "Select Channel",
                                 "Select Previous Channel", "Select Next Channel", "Scroll Transcript Up",
                                 "Scroll Transcript Down", "Scroll Transcript to Current", "Clear Transcript",
                                 "Mark Transcript As Read", "Increase Font Size", "Decrease Font Size",
                                 "Send MIDI Command", "Send OSC Message", "Send Text to Channel", "HTTP Request"}));
}

TEST(AutomationActionType, DefaultsCarryTheirStartingSettings) {
  // std::get throws when the variant holds another payload, so a default of the wrong type fails
  // here before its fields are read.
  const auto send = std::get<SendTextToChannelPayload>(defaultAction(AutomationActionType::sendTextToChannel).value);
  EXPECT_EQ(send.target, AutomationTarget::selected());
  EXPECT_EQ(send.templateText, QStringLiteral("{value}"));

  EXPECT_EQ(std::get<ClearTranscriptPayload>(defaultAction(AutomationActionType::clearTranscript).value).target,
            AutomationTarget::all());
  EXPECT_EQ(std::get<MarkTranscriptAsReadPayload>(defaultAction(AutomationActionType::markTranscriptAsRead).value)
                .target,
            AutomationTarget::all());

  const auto http = std::get<HTTPRequestPayload>(defaultAction(AutomationActionType::httpRequest).value);
  EXPECT_EQ(http.method, HTTPMethod::post);
  EXPECT_TRUE(http.url.isEmpty());
  EXPECT_TRUE(http.headers.empty());
  EXPECT_TRUE(http.body.isEmpty());
  EXPECT_EQ(http.timeout, 30);

  const auto midi = std::get<MIDICommand>(defaultAction(AutomationActionType::midi).value);
  EXPECT_FALSE(midi.device.has_value());
  EXPECT_EQ(midi.event, MIDIEvent::noteOn(0, 0, 0));

  const auto osc = std::get<OSCSend>(defaultAction(AutomationActionType::osc).value);
  EXPECT_FALSE(osc.destinationID.has_value());
  EXPECT_EQ(osc.message.addressPattern, QStringLiteral("/"));
  EXPECT_TRUE(osc.message.arguments.empty());

  const auto flash = std::get<FlashWindowPayload>(defaultAction(AutomationActionType::flashWindow).value);
  EXPECT_EQ(flash.repeats.value(), 1);
  EXPECT_EQ(flash.fontSize, 34);
  EXPECT_EQ(flash.duration, 0.5);
  EXPECT_EQ(flash.cooldownPeriod, 0);
  EXPECT_EQ(flash.mode, FlashWindowPayload::Mode::timed);
  EXPECT_TRUE(flash.text.isEmpty());
}

TEST(AutomationActionType, FreshIdentifiersOnEveryCall) {
  // Equality takes in the generated identifiers, so two defaults of these kinds never match. Tests
  // that need to recognise one should compare its kind or single fields instead.
  EXPECT_NE(defaultAction(AutomationActionType::flashWindow), defaultAction(AutomationActionType::flashWindow));
  EXPECT_NE(defaultAction(AutomationActionType::selectChannel), defaultAction(AutomationActionType::selectChannel));
}

}  // namespace
}  // namespace quorvel
