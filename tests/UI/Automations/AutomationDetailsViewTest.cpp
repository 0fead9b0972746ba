/*
 * Tests the page that edits one automation, from its name, policy and trigger to learning a
 * trigger from MIDI or OSC and adding or testing steps. A test opens the page on a single stored
 * automation, acts on the page's controls or changes the store behind it, and then compares the
 * two. Learning crosses from the page to the manager and back: a click starts it, a received
 * message ends it, and the page stores the result and clears the learned value. Such steps finish
 * later, so the tests wait for each with waitUntil() before they check the outcome.
 */
#include "UI/Automations/AutomationDetailsView.h"

#include "AutomationPagesTestSupport.h"
#include "UI/Automations/AutomationSettingsPages.h"
#include "UI/Automations/AutomationTriggerView.h"
#include "UI/Automations/Messages/TriggerKindValue.h"
#include "UI/Automations/SequencedAutomationActionView.h"
#include "UI/Helpers/BusyIndicator.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Created as a local object in plain TESTs, so each test has its own. The page is a member of this
// derived struct and is therefore destroyed before the base's data, manager and view model, which
// its context points to.
struct EditorFixture : AutomationPagesFixture {
  std::unique_ptr<AutomationDetailsView> page;
  QUuid id;

  // Stores the automation as the only one, then builds its page, since the page is looked up by
  // id. The ASSERT ends just this function, not the calling test.
  void open(Automation automation) {
    id = automation.id;
    setAutomations({automation});
    AutomationSettingsPages::Context context{data.get(), manager.get(), &viewModel, nullptr, midi};
    // The cast is unchecked, so it relies on makeEditorPage() building an AutomationDetailsView.
    page.reset(static_cast<AutomationDetailsView*>(AutomationSettingsPages::makeEditorPage(context, id)));
    ASSERT_NE(page, nullptr);
    page->show();
  }
  // Reads from the store, not from the page, so a check on it proves that an edit was saved. at()
  // throws if the list is empty.
  Automation stored() const { return automations().at(0); }
  // Changes the trigger behind the page's back, as an edit made elsewhere would. The copy keeps
  // the other settings, and the id stays the one that the page was opened with.
  void setTrigger(AutomationTrigger trigger) {
    auto list = automations();
    list[0].trigger = std::move(trigger);
    list[0].id = id;
    setAutomations(list);
  }
};

const MIDIDeviceIdentifier kPad{1, QStringLiteral("Pad")};

TEST(AutomationEditor, ThePolicyPickerStoresThePolicyAndExplainsIt) {
  EditorFixture f;
  f.open(namedAutomation(QStringLiteral("A")));
  auto* picker = f.page->policyPicker();
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("Cancel And Restart"));
  EXPECT_EQ(picker->itemText(1), QStringLiteral("Ignore If Running"));
  EXPECT_TRUE(f.page->policyExplanation()->text().startsWith(
      QStringLiteral("If this automation is triggered while already running, cancel the current sequence")));
  // Sends the signal that Qt emits for a user's choice; row 1 is Ignore If Running.
  picker->activated(1);
  EXPECT_EQ(f.stored().executionPolicy, AutomationExecutionPolicy::ignoreIfRunning);
  EXPECT_EQ(f.page->policyExplanation()->text(),
            QStringLiteral("If this automation is triggered while already running, ignore the new trigger and let the "
                           "current sequence finish."));
}

// What a person sees on opening an automation: its name, the Enabled switch and the policy
// picker at the top of the page, above the trigger, and a name typed there is stored.
TEST(AutomationEditor, NameEnabledAndPolicyShowAtTheTopOfThePage) {
  EditorFixture f;
  f.open(namedAutomation(QStringLiteral("Door bell")));
  f.page->resize(640, 900);
  // Positions and heights are valid only once the layout has run for the new size.
  QCoreApplication::processEvents();
  // The controls may sit in different parents, so their positions are mapped to the page before
  // they are compared.
  const int triggerTop = f.page->triggerView()->mapTo(f.page.get(), QPoint()).y();
  for (QWidget* control : std::initializer_list<QWidget*>{f.page->nameField(), f.page->enabledSwitch(), f.page->policyPicker()}) {
    EXPECT_TRUE(control->isVisible()) << control->accessibleName().toStdString();
    EXPECT_TRUE(f.page->isAncestorOf(control));
    EXPECT_GT(control->height(), 0);
    EXPECT_LT(control->mapTo(f.page.get(), QPoint()).y(), triggerTop);
  }
  EXPECT_EQ(f.page->nameField()->text(), QStringLiteral("Door bell"));
  EXPECT_TRUE(f.page->enabledSwitch()->isChecked());
  EXPECT_EQ(f.page->policyPicker()->currentText(), QStringLiteral("Cancel And Restart"));

  f.page->nameField()->selectAll();
  QTest::keyClicks(f.page->nameField(), QStringLiteral("Front door"));
  EXPECT_EQ(f.stored().name, QStringLiteral("Front door"));
  f.page->enabledSwitch()->click();
  EXPECT_FALSE(f.stored().enable);
}

TEST(AutomationEditor, NameAndEnabledAreStoredAsTyped) {
  EditorFixture f;
  f.open(namedAutomation(QStringLiteral("A")));
  f.page->nameField()->selectAll();
  // An empty name is stored as it is, and the title shows no substitute for it.
  QTest::keyClick(f.page->nameField(), Qt::Key_Backspace);
  EXPECT_EQ(f.stored().name, QString());
  EXPECT_EQ(f.page->titleLabel()->text(), QString());
  f.page->enabledSwitch()->click();
  EXPECT_FALSE(f.stored().enable);
}

// A long name is cut with "…" in the page's title and said whole in its tooltip, so the page
// keeps the width of its pane; renamed short, the title is whole again.
TEST(AutomationEditor, ALongNameIsCutInTheTitleAndThePageKeepsItsWidth) {
  EditorFixture f;
  // The phrase has 16 characters; 13 copies make 208, cut to 200, far more than a 640 pixel page
  // can show in its title.
  const QString longName = QStringLiteral("Front door bell ").repeated(13).left(200);
  f.open(namedAutomation(longName));
  f.page->resize(640, 900);
  QCoreApplication::processEvents();
  // If the title asked for room for its whole text, the page could not be made as narrow as its
  // pane.
  EXPECT_LE(f.page->minimumSizeHint().width(), 640);
  ElidedLabel* title = f.page->titleLabel();
  EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
  EXPECT_LE(title->mapTo(f.page.get(), title->rect().topRight()).x(), 640);
  EXPECT_EQ(title->toolTip(), longName);
  EXPECT_EQ(f.page->nameField()->text(), longName);

  f.page->nameField()->selectAll();
  QTest::keyClicks(f.page->nameField(), QStringLiteral("Door"));
  EXPECT_EQ(title->text(), QStringLiteral("Door"));
  // The tooltip is there only while the title is cut.
  EXPECT_TRUE(title->toolTip().isEmpty());
}

TEST(AutomationEditor, TheLearnRowFollowsTheTriggerKind) {
  EditorFixture f;
  f.open(namedAutomation(QStringLiteral("A")));
  // A new automation has a message trigger, which offers nothing to learn.
  EXPECT_FALSE(f.page->learnRow()->isVisible());
  EXPECT_EQ(f.page->triggerKind()->value(), TriggerKind::message);

  // The page stays open through these changes, so the row has to follow the store. A MIDI trigger
  // without a device shows the row but not its button.
  f.setTrigger({MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 0, 0)}});
  EXPECT_TRUE(f.page->learnRow()->isVisible());
  EXPECT_FALSE(f.page->learnButton()->isVisible());  // nothing to learn from without a device
  EXPECT_EQ(f.page->triggerKind()->value(), TriggerKind::midi);

  f.setTrigger({MIDICommand{kPad, MIDIEvent::noteOn(0, 0, 0)}});
  EXPECT_TRUE(f.page->learnButton()->isVisible());
  EXPECT_EQ(f.page->learnButton()->text(), QStringLiteral("Learn"));

  f.setTrigger({OSCTrigger{QStringLiteral("/*"), {}}});
  EXPECT_TRUE(f.page->learnButton()->isVisible());
  EXPECT_EQ(f.page->learnButton()->text(), QStringLiteral("Listen for OSC\u2026"));
  EXPECT_EQ(f.page->triggerKind()->value(), TriggerKind::osc);

  f.setTrigger({AutomationTrigger::HTTPWebhook{QStringLiteral("x")}});
  EXPECT_FALSE(f.page->learnRow()->isVisible());
  EXPECT_EQ(f.page->triggerKind()->value(), TriggerKind::httpWebhook);
}

TEST(AutomationEditor, MidiLearningReplacesOnlyTheEventAndClearsTheLearnedValue) {
  EditorFixture f;
  Automation automation = namedAutomation(QStringLiteral("A"));
  automation.trigger = {MIDICommand{kPad, MIDIEvent::noteOn(0, 0, 0)}};
  f.open(automation);
  f.page->learnButton()->click();
  EXPECT_EQ(f.page->learnStatus()->text(), QStringLiteral("Waiting for MIDI\u2026"));
  EXPECT_TRUE(f.page->learnSpinner()->isVisible());
  // The input is opened some time after the click, and a message sent before that would have
  // nowhere to go.
  ASSERT_TRUE(waitUntil([&] { return f.midiState->hasInput(MIDIHelper::kLearnTag); }));
  // 0xB0 is a control change on channel 0, here controller 7 with value 64, which gives the event
  // expected below. The device stays kPad, as only the event is replaced.
  ASSERT_TRUE(f.midiState->receive(MIDIHelper::kLearnTag, {0xB0, 7, 64}));
  ASSERT_TRUE(waitUntil([&] { return !f.manager->isLearningEnabled(); }));
  const MIDICommand expected{kPad, MIDIEvent::controlChange(0, 7, MIDIControlChange::Set{64})};
  EXPECT_EQ(f.stored().trigger, AutomationTrigger{expected});
  // The page must clear the learned value once it has used it, or it would still be there for the
  // next learning.
  ASSERT_TRUE(waitUntil([&] { return !f.manager->lastLearningEvent(); }));
  EXPECT_FALSE(f.page->learnSpinner()->isVisible());
  EXPECT_FALSE(f.page->learnStatus()->isVisible());
}

// While learning, a spinning ring (not a filled block) says the page is waiting.
TEST(AutomationEditor, LearningShowsASpinningRing) {
  EditorFixture f;
  Automation automation = namedAutomation(QStringLiteral("A"));
  automation.trigger = {MIDICommand{kPad, MIDIEvent::noteOn(0, 0, 0)}};
  f.open(automation);
  EXPECT_FALSE(f.page->learnSpinner()->isVisible());
  f.page->learnButton()->click();
  BusyIndicator* spinner = f.page->learnSpinner();
  ASSERT_TRUE(spinner->isVisible());
  EXPECT_TRUE(spinner->isSpinning());
  const QImage first = spinner->grab().toImage();
  // The centre is taken from the image's own size, because a grab on a high-density screen has
  // more pixels than the widget's size says.
  const QColor centre = first.pixelColor(first.width() / 2, first.height() / 2);
  const QColor ink = spinner->palette().color(QPalette::WindowText);
  int inked = 0;
  for (int y = 0; y < first.height(); ++y) {
    // Counts only pixels of exactly the text colour; smoothed edges are blends and do not match.
    for (int x = 0; x < first.width(); ++x) inked += first.pixelColor(x, y) == ink;
  }
  EXPECT_GT(inked, 0) << "the ring is drawn in the text colour";
  EXPECT_NE(centre, ink) << "a ring, hollow in the middle";
  // Grabs again until a frame differs from the first, which shows movement without depending on
  // the speed.
  EXPECT_TRUE(waitUntil([&] { return spinner->grab().toImage() != first; })) << "and it turns";
  // Stops learning at the manager and not by the button, so the page has to react to the manager's
  // state.
  f.manager->stopLearning();
  EXPECT_FALSE(spinner->isVisible());
  EXPECT_FALSE(spinner->isSpinning());
}

// A learn that could hear nothing says why, beside the button.
TEST(AutomationEditor, LearnSaysWhyNothingCanBeHeard) {
  EditorFixture f;
  Automation automation = namedAutomation(QStringLiteral("A"));
  automation.trigger = {MIDICommand{MIDIDeviceIdentifier{7, QStringLiteral("Keys")}, MIDIEvent::noteOn(0, 0, 0)}};
  f.open(automation);
  // The device lists answer asynchronously: "Pad" is there, "Keys" is not.
  ASSERT_TRUE(waitUntil([&] { return f.page->learnHint()->isVisible(); }));
  EXPECT_EQ(f.page->learnHint()->text(),
            QStringLiteral("\u201CKeys\u201D is not connected, so nothing can be learned from it. Connect it, or "
                           "choose another device."));
  // Pad is connected, so the hint must go at once, without reopening the page.
  f.setTrigger({MIDICommand{kPad, MIDIEvent::noteOn(0, 0, 0)}});
  EXPECT_FALSE(f.page->learnHint()->isVisible());

  // This data controller runs no OSC server: off, then on but not listening.
  f.setTrigger({OSCTrigger{QStringLiteral("/go"), {}}});
  // The next checks need the server to start out disabled, as that is the first obstacle named.
  ASSERT_FALSE(f.data->oscServerConfiguration().isEnabled);
  EXPECT_TRUE(f.page->learnHint()->isVisible());
  EXPECT_TRUE(f.page->learnHint()->text().startsWith(QStringLiteral("The OSC server is off")));
  OSCServerConfiguration on = f.data->oscServerConfiguration();
  on.isEnabled = true;
  on.receivePort = 9123;
  // Enabling the server in the configuration starts nothing here, so the hint moves on to the next
  // obstacle. Port 9123 differs from the default 9000, which shows that the text takes its port
  // from the configuration.
  f.data->setOscServerConfiguration(on);
  EXPECT_TRUE(f.page->learnHint()->text().startsWith(QStringLiteral("The OSC server is not listening on port 9123")));
}

// On a machine without MIDI input a new MIDI trigger says so at once, before any device is chosen.
TEST(AutomationEditor, AMidiTriggerWithoutADeviceSaysWhenThereIsNoMidiInput) {
  EditorFixture f;
  {
    // The endpoint list is guarded by this mutex. The inner scope releases it before the page
    // opens, so that whatever reads the list is not kept waiting.
    std::lock_guard lock(f.midiState->mutex);
    f.midiState->endpoints.clear();
  }
  Automation automation = namedAutomation(QStringLiteral("A"));
  automation.trigger = {MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 0, 0)}};
  f.open(automation);
  // The device list answers later, so the hint is not expected right after opening.
  ASSERT_TRUE(waitUntil([&] { return f.page->learnHint()->isVisible(); }));
  EXPECT_TRUE(f.page->learnHint()->text().startsWith(QStringLiteral("No MIDI input is available on this computer")))
      << f.page->learnHint()->text().toStdString();
  EXPECT_FALSE(f.page->learnButton()->isVisible()) << "nothing to learn from";
}

TEST(AutomationEditor, LearnObstaclesNameTheCause) {
  OSCServerConfiguration off;
  OSCServerConfiguration on;
  on.isEnabled = true;
  OSCServerConfiguration noTransport = on;
  noTransport.enableUDP = noTransport.enableTCP = false;
  struct Case {
    OSCServerConfiguration server;
    bool listening;
    QString start;  // empty: nothing in the way
  };
  // The cases fix which cause is named when several apply. A server that is off is reported as off
  // even if listening is true, missing transports come before a closed port, and only an enabled
  // server that listens gives no text.
  for (const Case& c : {Case{off, false, QStringLiteral("The OSC server is off")},
                        Case{off, true, QStringLiteral("The OSC server is off")},
                        Case{noTransport, false, QStringLiteral("The OSC server takes neither UDP nor TCP")},
                        Case{on, false, QStringLiteral("The OSC server is not listening on port 9000")},
                        Case{on, true, QString()}}) {
    const QString text = AutomationDetailsView::oscLearnObstacle(c.server, c.listening);
    // Needed for the last case: any text starts with an empty string, so the next check alone
    // would accept a wrong obstacle there.
    EXPECT_EQ(text.isEmpty(), c.start.isEmpty()) << text.toStdString();
    EXPECT_TRUE(text.startsWith(c.start)) << text.toStdString();
  }
  const std::vector<MIDIEndpoint> pad{{1, QStringLiteral("Pad"), QStringLiteral("Pad")}};
  // With no endpoints at all, the general message comes before the one about the missing device.
  EXPECT_TRUE(AutomationDetailsView::midiLearnObstacle({}, kPad).startsWith(QStringLiteral("No MIDI input")));
  EXPECT_TRUE(AutomationDetailsView::midiLearnObstacle(pad, kPad).isEmpty());
  EXPECT_TRUE(AutomationDetailsView::midiLearnObstacle({}, std::nullopt).startsWith(QStringLiteral("No MIDI input")));
  EXPECT_TRUE(AutomationDetailsView::midiLearnObstacle(pad, std::nullopt).isEmpty()) << "a device can still be chosen";
  // Plugged in again under another number, it is the same device.
  EXPECT_TRUE(AutomationDetailsView::midiLearnObstacle(pad, MIDIDeviceIdentifier{42, QStringLiteral("Pad")}).isEmpty());
}

TEST(AutomationEditor, AMidiEventLearnedAfterTheKindChangedIsDropped) {
  EditorFixture f;
  Automation automation = namedAutomation(QStringLiteral("A"));
  automation.trigger = {MIDICommand{kPad, MIDIEvent::noteOn(0, 0, 0)}};
  f.open(automation);
  f.page->learnButton()->click();
  ASSERT_TRUE(waitUntil([&] { return f.midiState->hasInput(MIDIHelper::kLearnTag); }));
  // The kind changes while learning is still open, so the message below arrives for a trigger that
  // is no longer MIDI.
  f.page->triggerView()->chooseKind(AutomationTriggerType::httpWebhook);
  // 0x90 is a note on for channel 0, here note 60 with velocity 100, a message that learning would
  // otherwise accept.
  ASSERT_TRUE(f.midiState->receive(MIDIHelper::kLearnTag, {0x90, 60, 100}));
  ASSERT_TRUE(waitUntil([&] { return !f.manager->isLearningEnabled(); }));
  // Learning has ended and the learned value is gone, so the page has dealt with the event;
  // checking the trigger earlier could pass before it had a chance to be overwritten.
  ASSERT_TRUE(waitUntil([&] { return !f.manager->lastLearningEvent(); }));
  EXPECT_EQ(f.stored().trigger, AutomationTrigger{AutomationTrigger::HTTPWebhook{}});
}

TEST(AutomationEditor, OscLearningReplacesTheAddressKeepsTheFiltersAndLeavingStopsIt) {
  EditorFixture f;
  // Learning OSC needs a running server, which the fixture does not start by itself.
  ASSERT_TRUE(f.startOscServer());
  Automation automation = namedAutomation(QStringLiteral("A"));
  // The filter takes integers from 1 to 5, while the learned message carries a float and then an
  // integer. Only the address is taken over, so the filter must come out unchanged.
  const std::vector<OSCArgumentFilter> filters{{OSCArgumentFilter::Int32Range{1, 5}}};
  automation.trigger = {OSCTrigger{QStringLiteral("/old"), filters}};
  f.open(automation);
  f.page->learnButton()->click();
  EXPECT_EQ(f.page->learnStatus()->text(), QStringLiteral("Waiting for OSC\u2026"));
  f.sendOsc(OSCMessage{QStringLiteral("/cue/go"), {OSCArgument::float32(1), OSCArgument::int32(2)}});
  ASSERT_TRUE(waitUntil([&] { return !f.manager->isOSCLearning(); }));
  EXPECT_EQ(f.stored().trigger, (AutomationTrigger{OSCTrigger{QStringLiteral("/cue/go"), filters}}));
  // Waits for the first result to be cleared, so the second learning starts with nothing left
  // over.
  ASSERT_TRUE(waitUntil([&] { return !f.manager->lastLearnedOSCMessage(); }));

  f.page->learnButton()->click();
  EXPECT_TRUE(f.manager->isOSCLearning());
  // Destroys the page while it is still learning. Its end has to stop the manager, or a later
  // message would be learned for a page that no longer exists.
  f.page.reset();  // the settings window replaces the page
  EXPECT_FALSE(f.manager->isOSCLearning());
  EXPECT_EQ(f.stored().trigger, (AutomationTrigger{OSCTrigger{QStringLiteral("/cue/go"), filters}}));
}

TEST(AutomationEditor, AddStepAppendsOneStepOfEachKindAtTheEnd) {
  EditorFixture f;
  f.open(namedAutomation(QStringLiteral("A")));
  const auto entries = f.page->addStepMenu()->actions();
  // The menu must offer the kinds in the same number and order as kAllAutomationActionTypes, since
  // the loop uses one index for both.
  ASSERT_EQ(entries.size(), qsizetype(kAllAutomationActionTypes.size()));
  EXPECT_EQ(f.page->addStepButton()->text(), QStringLiteral("Add Step"));
  for (std::size_t i = 0; i < kAllAutomationActionTypes.size(); ++i) {
    const auto type = kAllAutomationActionTypes[i];
    EXPECT_EQ(entries[qsizetype(i)]->text(), title(type));
    // Copied before the click, so the size check below shows that exactly one step was added.
    const auto before = f.stored().actions;
    entries[qsizetype(i)]->trigger();
    const auto after = f.page->stepList()->stepViews().size();
    const auto steps = f.automations()[0].actions;
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_EQ(steps.size(), before.size() + 1) << title(type).toStdString();
    EXPECT_EQ(actionType(steps.back().action), type);
    EXPECT_EQ(steps.back().delay, 0);
    // The rows on the page must keep up with the store after each addition.
    EXPECT_EQ(after, qsizetype(steps.size()));
  }
  // Every row has an id of its own.
  QSet<QUuid> ids;
  const auto steps = f.stored().actions;
  // A set drops repeats, so its size matches the number of steps only if no two share an id.
  for (const auto& step : steps) ids.insert(step.id);
  EXPECT_EQ(ids.size(), qsizetype(steps.size()));
}

TEST(AutomationEditor, TestSequenceRunsADisabledAutomationAsATest) {
  EditorFixture f;
  Automation automation = namedAutomation(QStringLiteral("Quiet"));
  // A disabled automation shows that the test button runs the sequence regardless of the switch.
  automation.enable = false;
  automation.actions = {{QUuid::createUuid(), 0, {AutomationAction::ShowWindow{}}}};
  f.open(automation);
  // The spy has to be connected before the click, or it could miss the signal.
  QSignalSpy shown(&f.notifications, &AutomationNotifications::showWindowAction);
  f.page->testButton()->click();
  // The log entry carries the prefix that marks the run as a test. It and the window signal may
  // arrive in either order, so each has its own wait.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& entry : f.activityLog.entries())
      if (entry.summary.startsWith(QStringLiteral("Test: "))) return true;
    return false;
  }));
  ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
}

}  // namespace
}  // namespace quorvel::test
