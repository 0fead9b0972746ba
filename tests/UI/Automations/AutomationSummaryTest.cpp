/*
 * Fixes the exact wording of the summaries for triggers, single actions and sequences of steps.
 * The first two tests run tables that pair a value with its expected text, and the third checks
 * how steps are joined and delays are written. Channel and group names are looked up by id in a
 * small shared configuration, which also allows the case of an id that is not there. The
 * comparison is exact, so any change of wording has to be made here as well.
 */
#include "UI/Automations/AutomationSummary.h"

#include "AutomationPagesTestSupport.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Members are initialized in the order of declaration, so bridge and crew have to stand before the
// configuration that takes them in. The id in gone belongs to no item, like that of a deleted
// channel.
struct SummaryConfiguration {
  CommunicationChannel bridge = channelNamed(QStringLiteral("Bridge"));
  CommunicationGroup crew = groupNamed(QStringLiteral("Crew"));
  QUuid gone = QUuid::createUuid();
  SessionConfiguration configuration{QUuid::createUuid(), QStringLiteral("C"), {bridge, crew}, {}, {}};
};

TEST(AutomationSummary, TriggersReadAsTheRowShowsThem) {
  SummaryConfiguration s;
  // With an empty name the summary falls back to the device's number, here "MIDI: 42".
  MIDIDeviceIdentifier unnamed{42, QString()};
  struct Case {
    AutomationTrigger trigger;
    QString expected;
  };
  // MIDI channels count from 0 in the event and from 1 in the text: programChange(2, 5) reads
  // "Channel 3", while the program stays 5. Note Off leaves out the velocity. A filter without a
  // channel reads "any channel", but an id that is not found reads "Unknown".
  const Case cases[] = {
      {{MessageFilter{}}, QStringLiteral("Message received on any channel")},
      {{MessageFilter{s.gone, {}, false}}, QStringLiteral("Message received on Unknown")},
      {{MessageFilter{s.crew.id, {}, true}}, QStringLiteral("Message received on Crew")},
      {{MessageFilter{s.bridge.id, {QStringLiteral("fire"), QStringLiteral("alarm")}, false}},
       QStringLiteral("Message received on Bridge with keywords \"fire\", \"alarm\"")},
      {{MIDICommand{MIDIDeviceIdentifier{1, QStringLiteral("Pad")}, MIDIEvent::noteOn(0, 60, 100)}},
       QStringLiteral("MIDI: Pad; Note On; Channel 1; Note 60; Velocity 100")},
      {{MIDICommand{unnamed, MIDIEvent::programChange(2, 5)}}, QStringLiteral("MIDI: 42; Program Change; Channel 3; Program 5")},
      {{MIDICommand{std::nullopt, MIDIEvent::noteOff(0, 1, 0)}}, QStringLiteral("MIDI: Unknown; Note Off; Channel 1; Note 1")},
      {{OSCTrigger{QStringLiteral("/cue/*"), {OSCArgumentFilter{OSCArgumentFilter::Any{}}}}}, QStringLiteral("OSC: /cue/*")},
      {{AutomationTrigger::HTTPWebhook{QStringLiteral("my-hook")}},
       QStringLiteral("HTTP Webhook: /api/v1/webhooks/my-hook")},
  };
  // EXPECT and not ASSERT, so one wrong text does not hide the cases after it.
  for (const auto& c : cases) EXPECT_EQ(AutomationSummary::trigger(c.trigger, s.configuration), c.expected);
}

TEST(AutomationSummary, ActionsNameChannelsWithTheirFallbacks) {
  SummaryConfiguration s;
  FlashWindowPayload flash;
  flash.repeats = 3;
  // Components run from 0 to 1 and are scaled to 255: 1 gives FF, 0.5 gives 127.5, which rounds to
  // 128 or 80 in hex, and 0 gives 00. The text is therefore #FF8000.
  flash.color.set_red(1);
  flash.color.set_green(0.5);
  flash.color.set_blue(0);
  HTTPRequestPayload http;
  http.method = HTTPMethod::put;
  http.url = QStringLiteral("http://127.0.0.1/x");
  struct Case {
    AutomationAction action;
    QString expected;
  };
  // The fallback for a missing channel depends on the action: "unknown" when selecting, "Unknown
  // channel" when clearing. A dynamic target reads the same as all channels, so its placeholder
  // does not appear. OSC integers stand bare and strings are quoted.
  const Case cases[] = {
      {{AutomationAction::SelectChannel{s.crew.id}}, QStringLiteral("Select Channel: Crew")},
      {{AutomationAction::SelectChannel{s.gone}}, QStringLiteral("Select Channel: unknown")},
      {{ClearTranscriptPayload{AutomationTarget::channel(s.gone)}}, QStringLiteral("Clear transcript for Unknown channel")},
      {{ClearTranscriptPayload{AutomationTarget::channel(s.bridge.id)}}, QStringLiteral("Clear transcript for Bridge channel")},
      {{ClearTranscriptPayload{AutomationTarget::all()}}, QStringLiteral("Clear channel trasnscripts")},
      {{ClearTranscriptPayload{AutomationTarget::dynamic(QStringLiteral("{value}"))}}, QStringLiteral("Clear channel trasnscripts")},
      {{ClearTranscriptPayload{AutomationTarget::selected()}}, QStringLiteral("Clear transcript for selected transcript")},
      {{MarkTranscriptAsReadPayload{AutomationTarget::dynamic(QStringLiteral("x"))}}, QStringLiteral("Mark all transcripts as read")},
      {{MarkTranscriptAsReadPayload{AutomationTarget::channel(s.bridge.id)}},
       QStringLiteral("Mark transcripts as read for channel Bridge")},
      {{MarkTranscriptAsReadPayload{AutomationTarget::selected()}},
       QStringLiteral("Mark transcripts as read for selected channel")},
      {{MIDICommand{MIDIDeviceIdentifier{1, QStringLiteral("Pad")}, MIDIEvent::programChange(0, 7)}},
       QStringLiteral("Send MIDI Pad; Program Change; Channel 1; Program 7")},
      {{OSCSend{std::nullopt, OSCMessage{QStringLiteral("/go"), {OSCArgument::int32(1), OSCArgument::string(QStringLiteral("a"))}}}},
       QStringLiteral("Send OSC /go 1 \"a\"")},
      {{flash}, QStringLiteral("Flash window 3 times with color: #FF8000")},
      {{SendTextToChannelPayload{AutomationTarget::selected(), QStringLiteral("{value}")}},
       QStringLiteral("Send text to channel: {value}")},
      {{http}, QStringLiteral("HTTP PUT http://127.0.0.1/x")},
      {{AutomationAction::ScrollTranscriptToCurrent{}}, QStringLiteral("Scroll transcript to current")},
      {{AutomationAction::IncreaseTranscriptFontSize{}}, QStringLiteral("Increase font size")},
  };
  for (const auto& c : cases) EXPECT_EQ(AutomationSummary::action(c.action, s.configuration), c.expected);
}

TEST(AutomationSummary, StepsShowTheirDelayWithOneDigitJoinedByCommas) {
  SummaryConfiguration s;
  // A new automation has one flash step without delay. A single flash reads "Once" and not "1
  // times", and the zero delay is still written as 0.0s.
  const Automation fresh = Automation::makeNew();
  EXPECT_EQ(AutomationSummary::steps(fresh.actions, s.configuration),
            QStringLiteral("Flash window Once with color: #FFFFFF after 0.0s"));
  // Each delay is shown as the step's own and not added up: the second step reads 1.5s, not 3.5s.
  // The whole number 2 still gets its digit, as 2.0s.
  std::vector<SequencedAutomationAction> steps{{QUuid::createUuid(), 2, {AutomationAction::ShowWindow{}}},
                                               {QUuid::createUuid(), 1.5, {AutomationAction::HideWindow{}}}};
  EXPECT_EQ(AutomationSummary::steps(steps, s.configuration),
            QStringLiteral("Show window after 2.0s, Hide window after 1.5s"));
  // No steps give an empty text and no placeholder, so the row of an automation without actions
  // shows nothing there.
  EXPECT_EQ(AutomationSummary::steps({}, s.configuration), QString());
}

}  // namespace
}  // namespace quorvel::test
