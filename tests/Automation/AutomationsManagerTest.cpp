/*
 * Drives a real AutomationsManager through its inputs (transcript entries, MIDI bytes, OSC packets
 * and commands, webhook requests) and observes the runs through signals, sent texts and the
 * activity log. The fixture wires the manager to the executor, MIDI state and notifications of the
 * shared test support, plus a small session of three channels and one group. Much of the work
 * finishes later on the event loop, so tests wait for a condition, and spin for a fixed time where
 * they must show that nothing happens. The chain-pause tests replace the clock with a local
 * variable so that time moves when they say so.
 */
#include "AutomationTestSupport.h"

#include "Automation/AutomationCommandEffects.h"
#include "Automation/AutomationConversion.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Automation/AutomationsManager.h"
#include "Automation/OwnWebhookRequests.h"
#include "Control/OSCControlService.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/Transcript.h"
#include "Control/OSCTestSupport.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::waitUntil;

// Starts from makeNew(), so fields not set here keep their defaults. Its default step is cleared
// and each given action becomes a step with a fresh id and no delay, which keeps the tests quick.
// An empty list gives an automation that can be triggered but does nothing.
Automation managedAutomationWith(AutomationTrigger trigger, std::vector<AutomationAction> actions, QString name = "Auto") {
  Automation automation = Automation::makeNew();
  automation.name = std::move(name);
  automation.trigger = std::move(trigger);
  automation.actions.clear();
  for (auto& action : actions) automation.actions.push_back({QUuid::createUuid(), 0, std::move(action)});
  return automation;
}

AutomationAction sendText(QString templateText) {
  return {SendTextToChannelPayload{AutomationTarget::selected(), std::move(templateText)}};
}

// Members are destroyed in reverse order, so the spy goes first, then the manager, and then the
// configuration and executor fixture the manager was given. Keep the manager declared after what
// it uses. The four ids are drawn per test and identify three channels and the group.
class AutomationsManagerTest : public ::testing::Test {
 protected:
  test::ExecutorFixture fx;
  SessionConfiguration configuration;
  QUuid bridge = QUuid::createUuid(), deck = QUuid::createUuid(), other = QUuid::createUuid(), crew = QUuid::createUuid();
  std::unique_ptr<AutomationsManager> manager;
  std::unique_ptr<QSignalSpy> texts;

  void SetUp() override {
    CommunicationChannel bridgeChannel(bridge);
    bridgeChannel.name = "Bridge";
    CommunicationChannel deckChannel(deck);
    deckChannel.name = "Deck";
    CommunicationChannel otherChannel(other);
    otherChannel.name = "Other";
    CommunicationGroup group(crew);
    group.name = "Crew";
    // The group holds Bridge and Deck but not Other, so a trigger on the group can be tested with
    // a member and with an outsider.
    group.channels = {bridge, deck};
    configuration = SessionConfiguration(QUuid::createUuid(), "Test", {bridgeChannel, deckChannel, otherChannel, group}, {}, {});
    manager = std::make_unique<AutomationsManager>(AutomationsManager::Dependencies{fx.midi, fx.osc, fx.executor});
    // The source hands out the address of the fixture's member, so a test may change the
    // configuration later without setting the source again.
    manager->setConfigurationSource([this] { return &configuration; });
    manager->setDestinationsSource([this] { return QList<OSCDestination>{fx.receiverDestination()}; });
    manager->setActivityLog(&fx.activityLog);
    texts = std::make_unique<QSignalSpy>(&fx.notifications, &AutomationNotifications::sendTextToChannelAction);
  }

  // Installs the automations and returns once the MIDI inputs have been refreshed, so a test can
  // send input right away. The spy is created before the call so that an early signal is not
  // missed. A failed ASSERT here leaves this helper but not the calling test.
  void use(std::vector<Automation> automations) {
    QSignalSpy refreshed(manager.get(), &AutomationsManager::midiInputRefreshed);
    manager->setAutomations(makeAutomationMessages(automations));
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));
  }

  // Returns the texts in the order the notifications were emitted. Each recorded signal carries
  // the whole request as its first argument.
  QStringList sentTexts() const {
    QStringList list;
    for (const auto& arguments : *texts) list << arguments[0].value<SendTextToChannelRequest>().text;
    return list;
  }
};

TEST_F(AutomationsManagerTest, KeywordCountsAreWholeWordCaseBlindLiteralAndWithoutOverlap) {
  struct Case {
    QStringList keywords;
    QString text;
    int count;
  };
  // In the first row "fire alarm" and "fire" share the same word, so the text counts once and not
  // twice. "help" finds nothing inside "helpful" but finds two words in "HELP and Help!". The dot
  // in "a.b" matches a dot alone, and an empty keyword matches nothing instead of everything.
  const Case cases[] = {
      {{"fire alarm", "fire"}, "Fire alarm now", 1},
      {{"help"}, "helpful", 0},
      {{"help"}, "HELP and Help!", 2},
      {{"a.b"}, "axb", 0},
      {{"a.b"}, "see a.b here", 1},
      {{"(x"}, "(x marks", 1},  // metacharacters are literal and never make a bad pattern
      {{"stop!"}, "now STOP! please", 1},
      {{"stop!"}, "stopping", 0},
      {{""}, "anything", 0},
      {{"über"}, "Über alles", 1},
      // Precomposed and decomposed spellings are one word (compared in NFC).
      {{"caf\u00e9"}, "au cafe\u0301 ce soir", 1},
      {{"cafe\u0301"}, "au CAF\u00c9 ce soir", 1},
      {{"cafe\u0301", "caf\u00e9"}, "caf\u00e9", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(manager->countKeywordMatches(c.keywords, c.text), c.count) << c.text.toStdString();
}

TEST_F(AutomationsManagerTest, KeywordTriggersFireOncePerNewMatchOnTheirChannels) {
  Transcript transcript;
  manager->setTranscript(&transcript);
  // The filter names the group, not a channel. Entries on Deck match because Deck is a member, and
  // {source.channel} gives the name of the channel that spoke, not of the group.
  Automation onCrew = managedAutomationWith(AutomationTrigger{MessageFilter{crew, {"fire"}, false}}, {sendText("{source.channel}: {value}")});
  use({onCrew});

  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "fire", true, deck, TranscriptEntrySource::audio);
  // An absence cannot be waited for, so the loop spins for a fixed time in which a wrong run would
  // show.
  test::spinEventLoop(std::chrono::milliseconds(150));
  EXPECT_EQ(texts->count(), 0);  // still in progress

  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "fire on deck", false, deck, TranscriptEntrySource::audio);
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 1; }));
  EXPECT_EQ(sentTexts().first(), "Deck: fire on deck");
  const auto entry = transcript.entries().last();
  EXPECT_EQ(entry->triggeredAutomations().size(), 1);

  // The manager compares the matches in the entry with the runs already recorded on it. The text
  // still holds one match and one run is recorded, so publishing again does nothing.
  transcript.publish(entry);  // the same text again
  test::spinEventLoop(std::chrono::milliseconds(150));
  EXPECT_EQ(texts->count(), 1);
  // Now the text holds two matches against one recorded run, so exactly one more run follows and
  // the record grows to two.
  entry->setText("fire on deck, fire");
  transcript.publish(entry);
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 2; }));
  EXPECT_EQ(entry->triggeredAutomations().size(), 2);

  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "fire elsewhere", false, other, TranscriptEntrySource::audio);
  test::spinEventLoop(std::chrono::milliseconds(150));
  EXPECT_EQ(texts->count(), 2);  // not a member of the group
}

// Channels speaking at once: every entry is checked, each once with its last text, however
// closely the updates of other entries follow.
TEST_F(AutomationsManagerTest, EveryEntryOfABurstIsCheckedOnceWithItsLastText) {
  Transcript transcript;
  manager->setTranscript(&transcript);
  // There are no keywords and the last filter field is true, so every finished entry triggers,
  // whatever its words.
  use({managedAutomationWith(AutomationTrigger{MessageFilter{std::nullopt, {}, true}}, {sendText("{value}")})});
  QSignalSpy triggered(manager.get(), &AutomationsManager::automationTriggered);
  const auto now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 5; ++i) {
    transcript.addOrUpdateEntry(now, QStringLiteral("bridge %1").arg(i), false, bridge, TranscriptEntrySource::audio);
    transcript.addOrUpdateEntry(now, QStringLiteral("deck %1").arg(i), false, deck, TranscriptEntrySource::audio);
  }
  // One entry updated twice in a burst, between updates of another channel.
  transcript.addOrUpdateEntry(now, "other", true, other, TranscriptEntrySource::audio);
  // Comes between the unfinished and the finished text of Other, so the update of that entry does
  // not directly follow its creation.
  transcript.addOrUpdateEntry(now, "bridge 5", false, bridge, TranscriptEntrySource::audio);
  transcript.addOrUpdateEntry(now, "other final", false, other, TranscriptEntrySource::audio);
  const auto entries = transcript.entries();
  // Ten entries from the loop, one for "bridge 5" and one for Other, whose finished text replaces
  // "other" in the same entry: 12 in all.
  ASSERT_EQ(entries.size(), 12);
  ASSERT_TRUE(waitUntil([&] { return triggered.count() >= 12; }));
  // Gives a surplus run time to arrive; the wait above would already be content with the twelfth.
  test::spinEventLoop(std::chrono::milliseconds(150));
  EXPECT_EQ(triggered.count(), 12);
  const QUuid id = manager->automations().front().id;
  for (const auto& entry : entries) {
    EXPECT_EQ(entry->triggeredAutomations().size(), 1) << entry->text().toStdString();
    EXPECT_EQ(entry->lastAutomationText().value(id), entry->text());  // checked with its last text
  }
}

// What the application does with sent text: a finished entry of source automation on the
// channel (Bridge here), made while the notification is delivered.
void postSentTextsTo(AutomationNotifications& notifications, Transcript& transcript, const QUuid& channel) {
  // The transcript is the context object, so the connection ends when the transcript is destroyed,
  // which happens before the fixture's notifications go. The channel named in the request is
  // ignored: each text lands on the channel passed in.
  QObject::connect(&notifications, &AutomationNotifications::sendTextToChannelAction, &transcript,
                   [&transcript, channel](const SendTextToChannelRequest& request) {
                     transcript.appendFinished(TranscriptEntry::create(TranscriptEntrySource::automation,
                                                                       QDateTime::currentDateTimeUtc(), request.text, channel));
                   });
}

long countOf(const QStringList& list, const QString& text) { return std::count(list.begin(), list.end(), text); }

TEST_F(AutomationsManagerTest, TextPostedByAutomationsCannotLoopAtFullSpeed) {
  // The lambda captures now by reference, so adding to the variable moves the manager's clock. The
  // extra hour keeps the starting time away from the clock's zero point.
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  manager->setClock([&now] { return now; });
  Transcript transcript;
  manager->setTranscript(&transcript);
  use({managedAutomationWith(AutomationTrigger{MessageFilter{std::nullopt, {"echo"}, false}}, {sendText("echo")}, "Echo")});
  postSentTextsTo(fx.notifications, transcript, bridge);
  const QString held = "Not run: Echo (fired again within a second by text an automation posted)";

  // Spoken "echo" runs it; its own "echo" runs it once more; the next one comes within the
  // pause (the clock stands still) and is held back, which ends the chain.
  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "echo", false, bridge, TranscriptEntrySource::audio);
  // The hold-back is the last event of the chain, so once it is logged the counts below no longer
  // change.
  ASSERT_TRUE(waitUntil([&] { return fx.summaries().contains(held); }));
  EXPECT_EQ(texts->count(), 2);
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Echo"), 2);
  EXPECT_EQ(countOf(fx.summaries(), held), 1);
  // The last entry is the text of the second run. It was held back, so no run is recorded on it.
  EXPECT_TRUE(transcript.entries().last()->triggeredAutomations().isEmpty());

  // After the pause its own text runs it again, once, and the next is held back again.
  now += AutomationsManager::kChainPause;
  // The entry is appended by hand with source automation, the same form the notification handler
  // gives it. It runs Echo, whose new text is then held back: one more text, three in total, and a
  // second log entry.
  transcript.appendFinished(TranscriptEntry::create(TranscriptEntrySource::automation, QDateTime::currentDateTimeUtc(), "echo", bridge));
  ASSERT_TRUE(waitUntil([&] { return countOf(fx.summaries(), held) == 2; }));
  // Two texts from the first chain and one from this one.
  EXPECT_EQ(texts->count(), 3);
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Echo"), 3);
}

// Lines an OSC controller sends are a person's: every one runs the keyword automation, however
// close together, although they are stored like any sent text.
TEST_F(AutomationsManagerTest, TextsAnOscControllerSendsRunKeywordAutomationsEveryTime) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  manager->setClock([&now] { return now; });
  Transcript transcript;
  manager->setTranscript(&transcript);
  use({managedAutomationWith(AutomationTrigger{MessageFilter{bridge, {"cue"}, false}}, {AutomationAction{AutomationAction::ShowWindow{}}},
                             "Cue")});
  postSentTextsTo(fx.notifications, transcript, bridge);
  NativeOSCCommandHandler commands;
  commands.setConfigurationSource([this] { return &configuration; });
  commands.setEffects(std::make_shared<AutomationCommandEffects>(&fx.notifications, manager.get()));
  QSignalSpy triggered(manager.get(), &AutomationsManager::automationTriggered);

  for (int line = 1; line <= 6; ++line) {
    // No origin is passed, and the command is treated as coming from a controller. The lines
    // differ in their number, but each holds the keyword "cue" once.
    ASSERT_TRUE(commands.handle("/quorvel/channel/1/send", {OSCArgument::string(QStringLiteral("cue %1").arg(line))}, "127.0.0.1", 1));
    ASSERT_TRUE(waitUntil([&] { return triggered.count() == line; })) << "line " << line;
    // 300 ms is well inside the second that the hold-back message speaks of, so a pause applied to
    // these lines would suppress some of the six runs.
    now += std::chrono::milliseconds(300);
  }
  EXPECT_EQ(transcript.entries().size(), 6);
  for (const auto& entry : transcript.entries()) {
    EXPECT_EQ(entry->source(), TranscriptEntrySource::automation);
    EXPECT_EQ(entry->triggeredAutomations().size(), 1) << entry->text().toStdString();
  }
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Cue"), 6);
  EXPECT_FALSE(fx.summaries().join('\n').contains("Not run"));
}

// A built-in command this program sent to its own OSC port is an automation's doing: the runs
// and the text it asks for fall under the chain pause, said once per hold-back, while the same
// commands from a controller run every time.
TEST_F(AutomationsManagerTest, CommandsThisProgramSentItselfFallUnderTheChainPause) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  manager->setClock([&now] { return now; });
  Transcript transcript;
  manager->setTranscript(&transcript);
  // The webhook trigger plays no part: the commands below run Loop by its name or number. Without
  // actions it cannot set off anything itself, so the counts come from the commands alone.
  const Automation loop = managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"x"}}, {}, "Loop");
  const Automation ping = managedAutomationWith(AutomationTrigger{MessageFilter{std::nullopt, {"ping"}, false}},
                                                {AutomationAction{AutomationAction::ShowWindow{}}}, "Ping");
  use({loop, ping});
  // The command handler reads its automations from the session configuration, while the manager
  // was given its list through use(). Both need the same list. Loop comes first, which makes it
  // number 1 in the addresses below.
  configuration.setAutomations(makeAutomationMessages({loop, ping}));
  postSentTextsTo(fx.notifications, transcript, bridge);
  NativeOSCCommandHandler commands;
  commands.setConfigurationSource([this] { return &configuration; });
  commands.setEffects(std::make_shared<AutomationCommandEffects>(&fx.notifications, manager.get()));
  const auto fromUs = OSCCommandOrigin::thisProgram, fromOutside = OSCCommandOrigin::outside;
  const QString loopHeld = "Not run: Loop (fired again within a second by an OSC command this program sent to itself)";
  const QString pingHeld = "Not run: Ping (fired again within a second by text an automation posted)";

  for (int i = 0; i < 4; ++i) commands.handle("/quorvel/automation/trigger", {OSCArgument::string("Loop")}, "127.0.0.1", 1, fromUs);
  // The clock stands still, so the first of the four commands runs and the other three are held
  // back with a single log entry.
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Loop"), 1);
  EXPECT_EQ(countOf(fx.summaries(), loopHeld), 1);
  for (int i = 0; i < 2; ++i) commands.handle("/quorvel/automation/1/trigger", {}, "127.0.0.1", 1, fromOutside);
  // Both outside commands run although no time has passed since the last run: 1 + 2 = 3.
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Loop"), 3);
  now += AutomationsManager::kChainPause;
  commands.handle("/quorvel/automation/1/trigger", {}, "127.0.0.1", 1, fromUs);
  commands.handle("/quorvel/automation/1/trigger", {}, "127.0.0.1", 1, fromUs);
  // After the pause the first command runs, making four, and the second is held back. That starts
  // a new hold-back, so it is logged again.
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Loop"), 4);
  EXPECT_EQ(countOf(fx.summaries(), loopHeld), 2);

  // Three lines sent through our own port, then one from a controller; the checks run in order,
  // so once the controller's line has run Ping every line has been looked at.
  for (int i = 1; i <= 3; ++i)
    commands.handle("/quorvel/channel/1/send", {OSCArgument::string(QStringLiteral("ping %1").arg(i))}, "127.0.0.1", 1, fromUs);
  commands.handle("/quorvel/channel/1/send", {OSCArgument::string("ping 4")}, "127.0.0.1", 1, fromOutside);
  ASSERT_TRUE(waitUntil([&] {
    return transcript.entries().size() == 4 && !transcript.entries().last()->triggeredAutomations().isEmpty();
  }));
  // "ping 1" runs and "ping 4" from the controller runs. "ping 2" and "ping 3" fall within the
  // pause and share one log entry.
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Ping"), 2);
  EXPECT_EQ(countOf(fx.summaries(), pingHeld), 1);
}

// The device is plugged in again and the sequencer gives it another number: its input is
// connected again by name, and its notes fire the stored trigger.
TEST_F(AutomationsManagerTest, AMidiDevicePluggedInAgainUnderANewNumberStillTriggers) {
  // With a poll every 50 ms, the 150 ms spin below covers several rounds.
  manager->setMidiEndpointPoll(std::chrono::milliseconds(50));
  use({managedAutomationWith(AutomationTrigger{MIDICommand{MIDIDeviceIdentifier{1, "Pad"}, MIDIEvent::noteOn(0, 60, 0)}},
                             {sendText("hit")})});
  // Created after use(), whose own refresh would otherwise be counted.
  QSignalSpy refreshed(manager.get(), &AutomationsManager::midiInputRefreshed);
  test::spinEventLoop(std::chrono::milliseconds(150));
  EXPECT_EQ(refreshed.count(), 0);  // nothing changed: nothing is connected again
  const MIDIEndpoint replugged{7 * 256, "Pad", "Pad"};
  {
    // The endpoint list is shared with the code that polls it, so it is changed under the lock.
    // The inner scope releases the lock before the wait, or the poll could not read the new list.
    std::lock_guard lock(fx.midiState->mutex);
    fx.midiState->endpoints = {replugged};
  }
  ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));
  // The endpoint number is now 1792 while the trigger still stores 1; the name "Pad" links them.
  // The bytes are a note-on for note 60 with velocity 100, and the velocity 0 in the trigger does
  // not restrict the match.
  ASSERT_TRUE(fx.midiState->receive(MIDIHelper::kReceiveTag, replugged, {0x90, 60, 100}));
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 1; }));
  EXPECT_EQ(sentTexts(), QStringList{"hit"});
}

TEST_F(AutomationsManagerTest, MidiCommandsRunEveryEnabledMatchingAutomation) {
  const MIDIDeviceIdentifier pad{1, "Pad"};
  const AutomationTrigger trigger{MIDICommand{pad, MIDIEvent::noteOn(0, 60, 0)}};
  Automation disabled = managedAutomationWith(trigger, {sendText("disabled")}, "Off");
  disabled.enable = false;
  use({managedAutomationWith(trigger, {sendText("one {note}")}, "One"), managedAutomationWith(trigger, {sendText("two {velocity}")}, "Two"),
       disabled});
  ASSERT_TRUE(fx.midiState->hasInput(MIDIHelper::kReceiveTag));
  // Status 0x93 is a note-on on channel index 3, while the trigger was built with channel 0 and
  // velocity 0. It still matches by device and note, and the placeholders take their values from
  // the received event: note 60 and velocity 77.
  ASSERT_TRUE(fx.midiState->receive(MIDIHelper::kReceiveTag, {1, "Pad", "Pad"}, {0x93, 60, 77}));
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 2; }));
  // Leaves time for a text from the disabled automation, which would arrive after the two expected
  // ones.
  test::spinEventLoop(std::chrono::milliseconds(100));
  QStringList received = sentTexts();
  // The test does not rely on the order in which the two automations deliver their texts.
  received.sort();
  EXPECT_EQ(received, (QStringList{"one 60", "two 77"}));
  EXPECT_TRUE(fx.summaries().contains("Triggered: One"));
  EXPECT_FALSE(fx.summaries().contains("Triggered: Off"));
  EXPECT_EQ(fx.activityLog.entries().first().category, ActivityLogEntry::Category::midi);
}

TEST_F(AutomationsManagerTest, OscTriggersRunFromRealPacketsAfterTheBuiltInCommands) {
  auto server = OSCHelper::create(fx.runtime);
  OSCControlService service(server, &fx.activityLog, nullptr);
  service.setTriggerHandler([this](const OSCHelper::ReceivedMessage& received) { manager->handleOSCMessage(received); });
  std::uint16_t port = 0;
  // A port that was free when asked for may be taken before the server binds it, so the loop tries
  // up to 20 candidates and keeps the first on which the server reports running.
  for (int attempt = 0; attempt < 20 && !port; ++attempt) {
    const std::uint16_t candidate = test::freeOscPort();
    // This local hides the fixture member of the same name; it holds server settings, not the
    // session.
    OSCServerConfiguration configuration;
    configuration.isEnabled = true;
    configuration.receivePort = candidate;
    configuration.enableTCP = false;
    QSignalSpy applied(&service, &OSCControlService::serverConfigurationApplied);
    service.applyServerConfiguration(configuration);
    ASSERT_TRUE(waitUntil([&] { return applied.count() > 0; }));
    bool running = false, answered = false;
    server->isServerRunning([&](bool value) { running = value, answered = true; });
    // The answer comes through a callback that writes to locals of this iteration, so the
    // iteration must not end before it has arrived.
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    if (running) port = candidate;
  }
  ASSERT_NE(port, 0);

  // The character range runs backwards. The automation stands first in the list, so the test also
  // shows that such a pattern matches nothing and does not keep the next automation from running.
  Automation broken = managedAutomationWith(AutomationTrigger{OSCTrigger{"/cue/[z-a]", {}}}, {sendText("never")}, "Broken");
  // {n} captures the last address part and {arg1} is the first argument. The range lets 3 through
  // and stops 30.
  use({broken, managedAutomationWith(AutomationTrigger{OSCTrigger{"/cue/{n}", {{OSCArgumentFilter::Int32Range{1, 9}}}}},
                              {sendText("cue {n} from {arg1}")}, "Cue")});
  ASSERT_TRUE(test::sendWithLiblo(port, "/cue/7", {OSCArgument::int32(3)}));
  ASSERT_TRUE(test::sendWithLiblo(port, "/cue/8", {OSCArgument::int32(30)}));  // filtered out
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 1; }));
  EXPECT_EQ(sentTexts(), QStringList{"cue 7 from 3"});
  // The log entry proves that the second message was received and looked at. Without this wait,
  // the count of 1 could merely mean that it had not arrived yet.
  ASSERT_TRUE(waitUntil([&] { return fx.summaries().contains("/cue/8 30"); }));
  EXPECT_EQ(texts->count(), 1);

  bool stopped = false;
  // Shutdown completes later and its callback writes to a local, so the test must not return
  // before it has been called.
  server->shutdown([&] { stopped = true; });
  ASSERT_TRUE(waitUntil([&] { return stopped; }));
}

TEST_F(AutomationsManagerTest, PerformActionsRecordsTestsAndSkipsDisabledAutomations) {
  QSignalSpy triggered(manager.get(), &AutomationsManager::automationTriggered);
  QSignalSpy completed(manager.get(), &AutomationsManager::automationCompleted);
  Automation automation = managedAutomationWith(AutomationTrigger{MessageFilter{}}, {}, "Quiet");
  automation.enable = false;
  manager->performActions(automation, std::nullopt, false);
  EXPECT_TRUE(fx.activityLog.entries().isEmpty());
  EXPECT_EQ(triggered.count(), 0);
  // The last argument marks a test run, which goes ahead although the automation is disabled and
  // is logged as "Test:" instead of "Triggered:".
  manager->performActions(automation, std::nullopt, true);
  EXPECT_EQ(fx.summaries(), QStringList{"Test: Quiet"});
  ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; }));
  EXPECT_EQ(triggered[0][0].toUuid(), automation.id);
  EXPECT_EQ(completed[0][2].toBool(), true);
}

// Builds a POST request; body and query are absent unless given, so most tests pass just the path.
WebhookAutomationEvent webhookRequest(QString path, std::optional<QString> body = std::nullopt,
                                      std::map<QString, QString> query = {}) {
  return {std::move(path), std::move(body), QStringLiteral("POST"), std::move(query)};
}

// Every automation on the path runs with the request as its event, the path in its one form; a
// disabled one counts (the path is registered) but does not run.
TEST_F(AutomationsManagerTest, WebhooksRunEveryAutomationOnTheirPathWithTheRequest) {
  Automation disabled = managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"door"}}, {sendText("off")});
  disabled.enable = false;
  use({managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"door"}},
                             {sendText("{method} {path} {query.who}: {value}")}),
       disabled,
       managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"Door"}}, {sendText("wrong")})});
  // "//door/" is normalised to "door", which is also what {path} prints. The result counts the
  // automations on the path, here the enabled and the disabled one; "Door" differs in case and is
  // not counted. {value} is the request body.
  EXPECT_EQ(manager->triggerWebhook(webhookRequest("//door/", QStringLiteral("open"), {{"who", "me"}})), 2);
  EXPECT_EQ(manager->triggerWebhook(webhookRequest("window")), 0);
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 1; }));
  EXPECT_EQ(sentTexts(), QStringList{"POST door me: open"});
}

// A webhook request that arrives while one of our HTTP actions calls that webhook was made by an
// automation: the chain pause holds it back, said once per hold-back, and a request from
// outside is never held. The HTTP action's server stays silent, so its request stays open.
TEST_F(AutomationsManagerTest, WebhookRequestsMadeByAutomationsFallUnderTheChainPause) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  manager->setClock([&now] { return now; });
  test::LocalHttpServer server;
  server.silent = true;
  // The action's URL ends in the webhook route for "self", which is what ties the open request to
  // that path. The request goes to the local test server, so the calls to triggerWebhook below
  // play the part of the request coming back. The 60 second timeout keeps it open for the whole
  // test.
  const HTTPRequestPayload call{HTTPMethod::post, server.url("/api/v1/webhooks/self"), {}, {}, 60};
  use({managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"self"}}, {AutomationAction{call}}, "Self"),
       managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"other"}}, {}, "Other")});
  const QString held = "Not run: Self (fired again within a second by a webhook request an automation made)";

  // From outside, with nothing of ours waiting: runs each time.
  EXPECT_EQ(manager->triggerWebhook(webhookRequest("other")), 1);
  EXPECT_EQ(manager->triggerWebhook(webhookRequest("self")), 1);
  // The action's request has to be open before the loop starts, or the next webhook request would
  // count as coming from outside.
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));

  // Our action's request to "self" is open: the first such run goes, the next ones within the
  // pause are held back with one entry; another path is not affected.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(manager->triggerWebhook(webhookRequest("/self/")), 1);
  // A held-back automation still counts as registered on its path, so the calls in the loop return
  // 1 as well.
  EXPECT_EQ(manager->triggerWebhook(webhookRequest("other")), 1);
  // One run from outside and the first of the five in the loop; the other four are held back
  // together.
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Self"), 2);
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Other"), 2);
  EXPECT_EQ(countOf(fx.summaries(), held), 1);

  // After the pause it runs once more, and the next is held back and said again.
  now += AutomationsManager::kChainPause;
  manager->triggerWebhook(webhookRequest("self"));
  manager->triggerWebhook(webhookRequest("self"));
  EXPECT_EQ(countOf(fx.summaries(), "Triggered: Self"), 3);
  EXPECT_EQ(countOf(fx.summaries(), held), 2);
}

TEST(OwnWebhookRequests, OnlyPathsBelowTheWebhookRouteAreWebhooks) {
  // The expected value is the part after the route, with repeated slashes merged, escapes decoded
  // and the query left out. An empty result means that the URL is not a webhook; the route has to
  // stand at the start of the path, so the row with "/other" in front yields nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:80/api/v1/webhooks/door", "door"},
      {"http://h/api/v1/webhooks//door//bell/", "door/bell"},
      {"http://h/api/v1/webhooks/t%C3%BCr?x=1", "t\u00fcr"},
      {"http://h/api/v1/webhooks/", ""},
      {"http://h/api/v1/status", ""},
      {"http://h/other/api/v1/webhooks/door", ""},
  };
  for (const auto& [url, path] : cases)
    EXPECT_EQ(OwnWebhookRequests::webhookPathOf(QUrl(QString::fromUtf8(url))), QString::fromUtf8(path)) << url;
  OwnWebhookRequests requests;
  // Token 0 says that the request is not a webhook call and is not tracked.
  EXPECT_EQ(requests.started(QUrl("http://h/api/v1/status")), 0u);
  // The token identifies this request and is handed back to finished(), after which the path no
  // longer counts as waited on. Lookups normalise slashes but keep case, so "/Door/" is found and
  // "door" is not.
  const auto token = requests.started(QUrl("http://h/api/v1/webhooks/Door"));
  EXPECT_TRUE(requests.isWaitingOn("/Door/"));
  EXPECT_FALSE(requests.isWaitingOn("door"));
  requests.finished(token);
  EXPECT_FALSE(requests.isWaitingOn("Door"));
}

// The one matching rule: both paths in their normalised form ("/door" typed in the editor and
// "door" in the request name one webhook), compared in Unicode NFC, case and escapes as written
// (the router decodes escapes before the path gets here).
TEST_F(AutomationsManagerTest, WebhookPathsMatchInTheirNormalisedFormComparedInNfc) {
  struct Case {
    QString stored;
    QString requested;
    bool matches;
  };
  // Leading, trailing and doubled slashes do not matter, but a trailing space does. "a%2Fb" equals
  // itself and not "a/b", because escapes are compared as text here.
  const Case cases[] = {
      {"door", "door", true},
      {"/door", "door", true},
      {"scene//go/", "/scene/go", true},
      {"door", "Door", false},
      {"door bell", "door bell", true},
      {"door", "door ", false},
      {QStringLiteral("t\u00fcr"), QStringLiteral("tu\u0308r"), true},
      {QStringLiteral("cafe\u0301/\u00fc"), QStringLiteral("caf\u00e9/u\u0308"), true},
      {"a%2Fb", "a%2Fb", true},
      {"a/b", "a%2Fb", false},
      {"door", "", false},
  };
  for (const auto& c : cases) {
    // Each case replaces the previous list, so at most one automation can match and the result is
    // 1 or 0.
    use({managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{c.stored}}, {})});
    EXPECT_EQ(manager->triggerWebhook(webhookRequest(c.requested)), c.matches ? 1 : 0)
        << c.stored.toStdString() << " / " << c.requested.toStdString();
  }
}

TEST_F(AutomationsManagerTest, AnEqualListChangesNothingAndMidiInputsFollowTheTriggers) {
  const MIDIDeviceIdentifier pad{1, "Pad"};
  const auto automations = std::vector<Automation>{managedAutomationWith(AutomationTrigger{MIDICommand{pad, MIDIEvent::noteOn(0, 1, 0)}}, {})};
  use(automations);
  {
    // The recorded inputs are shared state and are read under their lock. The first part of the
    // entry is the list of devices connected for receiving, here the one pad from the trigger.
    std::lock_guard lock(fx.midiState->mutex);
    EXPECT_EQ(fx.midiState->inputs[MIDIHelper::kReceiveTag].first, std::vector<MIDIDeviceIdentifier>{pad});
  }
  QSignalSpy changed(manager.get(), &AutomationsManager::automationsChanged);
  // The manager gets its own current list back. Equal content must not be announced as a change.
  manager->setAutomations(makeAutomationMessages(manager->automations()));
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(AutomationsManagerTest, BuiltInCommandsRunAutomationsAndPostThroughTheSameNotifications) {
  const Automation cue = managedAutomationWith(AutomationTrigger{AutomationTrigger::HTTPWebhook{"x"}}, {sendText("from command")}, "Cue");
  use({cue});
  // The handler finds "Cue" through the configuration and the manager runs it, so the automation
  // is given to both.
  configuration.setAutomations(makeAutomationMessages({cue}));
  NativeOSCCommandHandler commands;
  commands.setConfigurationSource([this] { return &configuration; });
  commands.setEffects(std::make_shared<AutomationCommandEffects>(&fx.notifications, manager.get()));
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  EXPECT_TRUE(commands.handle("/quorvel/automation/trigger", {OSCArgument::string("Cue")}, "127.0.0.1", 1));
  ASSERT_TRUE(waitUntil([&] { return texts->count() == 1; }));
  EXPECT_EQ(sentTexts(), QStringList{"from command"});
  EXPECT_TRUE(fx.summaries().contains("Triggered: Cue"));
  // A channel target in a command maps to the automation target with the same id.
  EXPECT_EQ(AutomationCommandEffects::automationTarget(OSCCommandTarget::channel(bridge)), AutomationTarget::channel(bridge));
}

TEST_F(AutomationsManagerTest, MidiLearnTakesTheNextEventAndACancelStoresNone) {
  const MIDIDeviceIdentifier pad{1, "Pad"};
  manager->startMIDILearning(pad);
  EXPECT_TRUE(manager->isLearningEnabled());
  // The learn input is connected later than the call returns, and bytes sent before that would not
  // be received.
  ASSERT_TRUE(waitUntil([&] { return fx.midiState->hasInput(MIDIHelper::kLearnTag); }));
  // Status 0xB0 is a control change on channel index 0, so the event learned is controller 7 set
  // to 64.
  ASSERT_TRUE(fx.midiState->receive(MIDIHelper::kLearnTag, {1, "Pad", "Pad"}, {0xB0, 7, 64}));
  ASSERT_TRUE(waitUntil([&] { return !manager->isLearningEnabled(); }));
  EXPECT_EQ(manager->lastLearningEvent(), MIDIEvent::controlChange(0, 7, MIDIControlChange::Set{64}));

  // An event from the first round is still stored, so the check at the end shows that cancelling
  // clears it and does not merely leave nothing new.
  manager->startMIDILearning(pad);
  ASSERT_TRUE(waitUntil([&] { return fx.midiState->hasInput(MIDIHelper::kLearnTag); }));
  manager->stopLearning();
  EXPECT_FALSE(manager->isLearningEnabled());
  // Learning is off as soon as stopLearning() returns, but the stored event is cleared later,
  // hence the wait.
  ASSERT_TRUE(waitUntil([&] { return !manager->lastLearningEvent(); }));
}

TEST_F(AutomationsManagerTest, OscLearnTakesTheNextMessageAndCanBeStopped) {
  fx.oscReceiver->setMessageHandler(&fx.context, [](const OSCHelper::ReceivedMessage&) {});
  // The message is sent to receiverPort, which belongs to fx.oscReceiver, while the fixture's
  // manager was built on fx.osc. A second manager on the receiver is needed to hear it.
  AutomationsManager learner({fx.midi, fx.oscReceiver, fx.executor});
  learner.startOSCLearning();
  EXPECT_TRUE(learner.isOSCLearning());
  ASSERT_TRUE(test::sendWithLiblo(fx.receiverPort, "/learn/me", {OSCArgument::float32(0.5f)}));
  ASSERT_TRUE(waitUntil([&] { return !learner.isOSCLearning(); }));
  // Must be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(learner.lastLearnedOSCMessage());
  EXPECT_EQ(learner.lastLearnedOSCMessage()->addressPattern, "/learn/me");

  learner.startOSCLearning();
  learner.stopLearning();
  EXPECT_FALSE(learner.isOSCLearning());
  ASSERT_TRUE(waitUntil([&] { return !learner.lastLearnedOSCMessage(); }));  // a cancelled learn stores none
}

}  // namespace
}  // namespace quorvel
