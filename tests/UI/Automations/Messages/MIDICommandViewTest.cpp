/*
 * Drives the MIDI command editor from the device picker down to the number fields and checks what
 * an edit writes back. The tests put a value in a test::Bound, hand its binding to a view, act on
 * the child widgets and read the bound value again; the write count shows whether merely opening a
 * view stored something. The command view holds the device picker and, once a device is set, an
 * event view, which shows the payload editor for the stored event type. Endpoints supplies a fixed
 * device list and is declared before the view, so that it outlives it.
 */
#include "UI/Automations/Messages/MIDICommandView.h"

#include "MessageEditorTestSupport.h"
#include "UI/Automations/Messages/MIDIDeviceView.h"
#include "UI/Automations/Messages/MIDIEventCCView.h"
#include "UI/Automations/Messages/MIDIEventChannelView.h"
#include "UI/Automations/Messages/MIDIEventNoteView.h"
#include "UI/Automations/Messages/MIDIEventPCView.h"
#include "UI/Automations/Messages/MIDIEventView.h"
#include "UI/Helpers/StepperTextField.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The fields are the number, the stored name and the display name. Keys and Synth differ in the
// last two, so a test can tell which one is shown and which is stored.
const MIDIEndpoint kKeys{11, QStringLiteral("Keys"), QStringLiteral("Keys (USB)")};
const MIDIEndpoint kPads{12, QStringLiteral("Pads"), QStringLiteral("Pads")};
const MIDIEndpoint kSynth{21, QStringLiteral("Synth"), QStringLiteral("Synth In")};

// Sources Keys and Pads; destination Synth.
struct Endpoints {
  // The inner braces stand in place of a fetch function; the endpoints come from setEndpoints
  // instead of from an answer.
  MIDIEndpointList list{{}};
  Endpoints() { list.setEndpoints({kKeys, kPads}, {kSynth}); }
};

void choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  // A missing text ends this helper before the combo is touched, but the calling test goes on.
  ASSERT_GE(index, 0) << text.toStdString();
  combo->setCurrentIndex(index);
  // Qt sends activated only for a choice by the user, not for setCurrentIndex, so it is emitted by
  // hand. That also makes choosing the current entry again count as a choice.
  emit combo->activated(index);
}

// Reads the line edit inside the spin box, so the text includes the unit, as in 1.25s, where
// value() gives just the number.
QString fieldText(StepperTextField* field) { return field->field()->findChild<QLineEdit*>()->text(); }

// Channel and control are fixed, so comparing whole messages also shows that an edit of the value
// leaves them alone.
MIDIControlChange controlChange(MIDIControlChange::Value value) {
  MIDIControlChange cc;
  cc.channel = 1;
  cc.control = 7;
  cc.value = value;
  return cc;
}

TEST(MIDICommandView, WithoutADeviceShowsOnlyThePicker) {
  Endpoints e;
  test::Bound<MIDICommand> command{MIDICommand{std::nullopt, MIDIEvent::noteOn(3, 60, 100)}};
  MIDICommandView view(command.binding(), false, &e.list);
  auto* picker = view.deviceView()->picker();
  EXPECT_EQ(view.deviceView()->titleLabel()->text(), QStringLiteral("Device"));
  EXPECT_EQ(test::comboItems(picker), (QStringList{"Select a device\u2026", "Keys (USB)", "Pads"}));
  EXPECT_EQ(picker->currentIndex(), 0);
  // The command already holds a note on, but there is no event editor until a device is stored.
  EXPECT_EQ(view.eventView(), nullptr);

  choose(picker, QStringLiteral("Pads"));
  EXPECT_EQ(command.value.device, (MIDIDeviceIdentifier{12, QStringLiteral("Pads")}));
  EXPECT_EQ(command.value.event, MIDIEvent::noteOn(3, 60, 100));  // the event is kept
  ASSERT_NE(view.eventView(), nullptr);
  EXPECT_EQ(view.eventView()->typePicker()->currentText(), QStringLiteral("Note On"));
  // A chosen device cannot be cleared here.
  EXPECT_EQ(test::comboItems(picker), (QStringList{"Keys (USB)", "Pads"}));
  EXPECT_EQ(picker->currentText(), QStringLiteral("Pads"));
}

TEST(MIDICommandView, TriggersListSourcesAndActionsListDestinations) {
  Endpoints e;
  test::Bound<MIDICommand> trigger;
  test::Bound<MIDICommand> action;
  // The second argument picks the side: false lists sources, true lists destinations.
  MIDICommandView triggerView(trigger.binding(), false, &e.list);
  MIDICommandView actionView(action.binding(), true, &e.list);
  EXPECT_EQ(test::comboItems(triggerView.deviceView()->picker()), (QStringList{"Select a device\u2026", "Keys (USB)", "Pads"}));
  EXPECT_EQ(test::comboItems(actionView.deviceView()->picker()), (QStringList{"Select a device\u2026", "Synth In"}));
  choose(actionView.deviceView()->picker(), QStringLiteral("Synth In"));
  // The stored name is the endpoint's name, not its display name.
  EXPECT_EQ(action.value.device, (MIDIDeviceIdentifier{21, QStringLiteral("Synth")}));
}

TEST(MIDICommandView, KeepsAnUnpluggedDeviceAndFollowsTheEndpointList) {
  Endpoints e;
  test::Bound<MIDICommand> command{MIDICommand{MIDIDeviceIdentifier{99, QStringLiteral("Old Keys")}, MIDIEvent{}}};
  MIDICommandView view(command.binding(), false, &e.list);
  auto* picker = view.deviceView()->picker();
  EXPECT_EQ(test::comboItems(picker), (QStringList{"Old Keys (Disconnected)", "Keys (USB)", "Pads"}));
  EXPECT_EQ(picker->currentIndex(), 0);

  // The view stays open while the list changes, so the picker has to rebuild itself. The stored
  // device keeps its row even when no endpoint is left.
  e.list.setEndpoints({}, {});
  EXPECT_EQ(test::comboItems(picker), (QStringList{"Old Keys (Disconnected)"}));
  // Once an endpoint matches, the disconnected row goes and the device takes its place in list
  // order, here second, and stays selected.
  e.list.setEndpoints({kKeys, MIDIEndpoint{99, QStringLiteral("Old Keys"), QStringLiteral("Old Keys")}}, {});
  EXPECT_EQ(test::comboItems(picker), (QStringList{"Keys (USB)", "Old Keys"}));
  EXPECT_EQ(picker->currentText(), QStringLiteral("Old Keys"));
  // Rebuilding the picker moves its current index, and that must not be taken for a choice and
  // written back.
  EXPECT_EQ(command.writes, 0);
}

// The picker finds the stored device as the MIDI engine does: by name, whatever number the
// sequencer gives it now; an endpoint that only kept the number is another device.
TEST(MIDICommandView, FindsTheStoredDeviceByTheEnginesEndpointRule) {
  struct Case {
    MIDIDeviceIdentifier stored;
    QStringList items;
    QString current;
  };
  // Stored as 99 "Keys", the device matches the endpoint Keys although that is now number 11.
  // Stored as 11 "Keyboard", it does not match Keys although the numbers agree, so it gets a
  // disconnected row ahead of the list.
  const Case cases[] = {
      {{99, QStringLiteral("Keys")}, {"Keys (USB)", "Pads"}, "Keys (USB)"},  // renumbered
      {{11, QStringLiteral("Keyboard")}, {"Keyboard (Disconnected)", "Keys (USB)", "Pads"}, "Keyboard (Disconnected)"},
      {{12, QString()}, {"Keys (USB)", "Pads"}, "Pads"},  // no name: by number
  };
  for (const auto& c : cases) {
    Endpoints e;
    test::Bound<MIDICommand> command{MIDICommand{c.stored, MIDIEvent{}}};
    MIDICommandView view(command.binding(), false, &e.list);
    EXPECT_EQ(test::comboItems(view.deviceView()->picker()), c.items) << c.stored.name.toStdString();
    EXPECT_EQ(view.deviceView()->picker()->currentText(), c.current) << c.stored.name.toStdString();
    // Finding a renumbered device affects the display only: the stored 99 is not replaced by 11
    // just because the view was opened.
    EXPECT_EQ(command.writes, 0);
  }
}

TEST(MIDICommandView, WithoutEndpointsOffersOnlyThePlaceholder) {
  test::Bound<MIDICommand> command;
  MIDICommandView view(command.binding(), true, nullptr);
  EXPECT_EQ(test::comboItems(view.deviceView()->picker()), (QStringList{"Select a device\u2026"}));
}

TEST(MIDICommandView, ChangingTheDeviceKeepsTheEvent) {
  Endpoints e;
  const MIDIEvent cc = MIDIEvent::controlChange(2, 7, MIDIControlChange::Ramp{10, 100, 2});
  test::Bound<MIDICommand> command{MIDICommand{MIDIDeviceIdentifier{11, QStringLiteral("Keys")}, cc}};
  MIDICommandView view(command.binding(), false, &e.list);
  choose(view.deviceView()->picker(), QStringLiteral("Pads"));
  // The whole event is compared, so channel 2, control 7 and all three ramp values have to survive
  // the change of device.
  EXPECT_EQ(command.value.event, cc);
  EXPECT_EQ(command.value.device->identifier, 12);
}

TEST(MIDIEventView, ChoosingAnotherTypeStartsFromItsDefaultsAndTheSameTypeKeepsTheEvent) {
  struct Case {
    MIDIEvent before;
    QString type;
    MIDIEvent after;
  };
  // A new type takes nothing over from the old one: note on 3, 60, 100 becomes note off 0, 0, 0,
  // although both carry the same fields. Choosing the current type again must not reset the event,
  // and choose sends the signal in that case too.
  const Case cases[] = {
      {MIDIEvent::noteOn(3, 60, 100), "Note Off", MIDIEvent::noteOff(0, 0, 0)},
      {MIDIEvent::noteOn(3, 60, 100), "Note On", MIDIEvent::noteOn(3, 60, 100)},
      {MIDIEvent::noteOn(3, 60, 100), "Control Change", MIDIEvent::controlChange(0, 0, MIDIControlChange::Set{0})},
      {MIDIEvent::controlChange(1, 2, MIDIControlChange::Ramp{1, 2, 3}), "Control Change",
       MIDIEvent::controlChange(1, 2, MIDIControlChange::Ramp{1, 2, 3})},
      {MIDIEvent::programChange(4, 9), "Program Change", MIDIEvent::programChange(4, 9)},
      {MIDIEvent::programChange(4, 9), "Note On", MIDIEvent::noteOn(0, 0, 0)},
  };
  for (const Case& c : cases) {
    test::Bound<MIDIEvent> event{c.before};
    MIDIEventView view(event.binding());
    EXPECT_EQ(test::comboItems(view.typePicker()),
              (QStringList{"Note On", "Note Off", "Control Change", "Program Change"}));
    choose(view.typePicker(), c.type);
    EXPECT_EQ(event.value, c.after) << c.type.toStdString();
    EXPECT_EQ(view.typePicker()->currentText(), c.type);
  }
}

TEST(MIDIEventView, ShowsThePayloadEditorOfTheStoredType) {
  test::Bound<MIDIEvent> event{MIDIEvent::noteOff(15, 64, 0)};
  MIDIEventView view(event.binding());
  // The cast gives null for any other editor class, so it also checks which editor was built. Note
  // on and note off share this one.
  auto* note = qobject_cast<MIDIEventNoteView*>(view.payloadEditor());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->channelView()->picker()->currentText(), QStringLiteral("Channel 16"));
  EXPECT_EQ(note->noteField()->value(), 64);
  note->velocityField()->setValue(90);
  EXPECT_EQ(event.value, MIDIEvent::noteOff(15, 64, 90));  // still note off

  choose(view.typePicker(), QStringLiteral("Program Change"));
  // The payload editor is asked for again because the note editor from above belongs to the
  // previous type.
  auto* pc = qobject_cast<MIDIEventPCView*>(view.payloadEditor());
  ASSERT_NE(pc, nullptr);
  // The new program change already starts at program 0, so this leaves the value as it is; the
  // next call moves it to 12 and the channel stays 0.
  pc->programField()->setValue(0);
  pc->programField()->setValue(12);
  EXPECT_EQ(event.value, MIDIEvent::programChange(0, 12));
  EXPECT_EQ(pc->programField()->titleLabel()->text(), QStringLiteral("Program"));
}

TEST(MIDIEventChannelView, ShowsChannelsOneBased) {
  struct Case {
    std::int64_t stored;
    int selected;
  };
  // The row index equals the stored channel, so 0 selects Channel 1 and 15 selects Channel 16. A
  // stored 16 lies past the last row and selects nothing, which is -1, instead of being moved to
  // the nearest channel.
  for (const Case c : {Case{0, 0}, Case{15, 15}, Case{16, -1}}) {
    test::Bound<std::int64_t> channel{c.stored};
    MIDIEventChannelView view(channel.binding());
    EXPECT_EQ(view.picker()->count(), 16);
    EXPECT_EQ(view.picker()->itemText(0), QStringLiteral("Channel 1"));
    EXPECT_EQ(view.picker()->itemText(15), QStringLiteral("Channel 16"));
    EXPECT_EQ(view.picker()->currentIndex(), c.selected) << c.stored;
  }
  test::Bound<std::int64_t> channel{0};
  MIDIEventChannelView view(channel.binding());
  choose(view.picker(), QStringLiteral("Channel 10"));
  // The label is one higher than the stored number, so Channel 10 is stored as 9.
  EXPECT_EQ(channel.value, 9);
}

TEST(MIDIEventNoteView, FieldsTakeOnlyValuesInRange) {
  test::Bound<MIDINotePayload> payload;
  MIDIEventNoteView view(payload.binding());
  for (StepperTextField* field : {view.noteField(), view.velocityField()}) {
    EXPECT_EQ(field->minimum(), 0);
    EXPECT_EQ(field->maximum(), 127);
    EXPECT_EQ(field->field()->width(), 50);
  }
  auto* edit = view.noteField()->field()->findChild<QLineEdit*>();
  // Selecting everything first makes the typed digits replace the old text instead of adding to
  // it.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("200"));
  // No commit key is pressed, so the checks only bound the stored note instead of expecting one
  // exact number.
  EXPECT_LE(payload.value.note.value(), 127);
  EXPECT_NE(payload.value.note.value(), 200);
}

// Typed digits are stored once, when the entry is committed: typing 100 never stores 1, then 10.
TEST(MIDIEventNoteView, TypedNumbersAreStoredOnCommit) {
  test::Bound<MIDINotePayload> payload;
  MIDIEventNoteView view(payload.binding());
  view.show();
  auto* field = view.velocityField()->field();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("100"));
  EXPECT_EQ(payload.writes, 0);
  // Return commits the entry. The writes are counted before and after it, so both an early write
  // and a double one would show.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(payload.value.velocity.value(), 100);
  EXPECT_EQ(payload.writes, 1);
}

TEST(MIDIEventCCView, ARampOpensInLinearModeWithoutWriting) {
  test::Bound<MIDIControlChange> cc{controlChange(MIDIControlChange::Ramp{10, 100, 1.25})};
  MIDIEventCCView view(cc.binding());
  EXPECT_EQ(view.valueModePicker()->currentText(), QStringLiteral("Linear"));
  EXPECT_EQ(test::comboItems(view.valueModePicker()), (QStringList{"Instant", "Linear"}));
  // A ramp swaps the single value field for start, end and duration. Visibility is taken relative
  // to the view, which is never shown here.
  EXPECT_FALSE(view.valueField()->isVisibleTo(&view));
  EXPECT_TRUE(view.startValueField()->isVisibleTo(&view));
  EXPECT_TRUE(view.endValueField()->isVisibleTo(&view));
  EXPECT_TRUE(view.durationField()->isVisibleTo(&view));
  EXPECT_EQ(view.startValueField()->value(), 10);
  EXPECT_EQ(view.endValueField()->value(), 100);
  EXPECT_EQ(fieldText(view.durationField()), QStringLiteral("1.25s"));
  // Opening the view fills the mode picker and the fields, and none of that may be written back as
  // an edit.
  EXPECT_EQ(cc.writes, 0);
}

TEST(MIDIEventCCView, SwitchingTheModeConvertsTheStoredValue) {
  struct Case {
    MIDIControlChange::Value before;
    QString mode;
    MIDIControlChange::Value after;
    int writes;
  };
  // Going to Linear keeps the set value as the start: 64 becomes a ramp from 64 to 0 over 0.5
  // seconds. Going to Instant keeps only the start: 10 to 100 over 2 becomes 10. Choosing the mode
  // already in use must not write at all, or a ramp could lose its end and duration.
  const Case cases[] = {
      {MIDIControlChange::Set{64}, "Linear", MIDIControlChange::Ramp{64, 0, 0.5}, 1},
      {MIDIControlChange::Ramp{10, 100, 2}, "Instant", MIDIControlChange::Set{10}, 1},
      {MIDIControlChange::Set{64}, "Instant", MIDIControlChange::Set{64}, 0},
      {MIDIControlChange::Ramp{10, 100, 2}, "Linear", MIDIControlChange::Ramp{10, 100, 2}, 0},
  };
  for (const Case& c : cases) {
    test::Bound<MIDIControlChange> cc{controlChange(c.before)};
    MIDIEventCCView view(cc.binding());
    choose(view.valueModePicker(), c.mode);
    EXPECT_EQ(cc.value, controlChange(c.after)) << c.mode.toStdString();
    EXPECT_EQ(cc.writes, c.writes);
    EXPECT_EQ(view.valueModePicker()->currentText(), c.mode);
    EXPECT_EQ(view.durationField()->isVisibleTo(&view), c.mode == QStringLiteral("Linear"));
  }
}

TEST(MIDIEventCCView, RampFieldsChangeOnlyThemselves) {
  test::Bound<MIDIControlChange> cc{controlChange(MIDIControlChange::Ramp{10, 100, 2})};
  MIDIEventCCView view(cc.binding());
  // Each edit has to start from the stored ramp and replace one part: the end of 90 keeps 10 and
  // 2, and the duration of 0.5 then keeps the new 90.
  view.endValueField()->setValue(90);
  EXPECT_EQ(cc.value.value, (MIDIControlChange::Value{MIDIControlChange::Ramp{10, 90, 2}}));
  view.durationField()->setValue(0.5);
  EXPECT_EQ(cc.value.value, (MIDIControlChange::Value{MIDIControlChange::Ramp{10, 90, 0.5}}));
  EXPECT_EQ(fieldText(view.durationField()), QStringLiteral("0.5s"));
  EXPECT_EQ(view.durationField()->maximum(), 10.0);
  EXPECT_EQ(view.durationField()->minimum(), 0.0);
  // The cast is not checked at run time, so it holds only while the duration field is built on a
  // QDoubleSpinBox.
  EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox*>(view.durationField()->field())->singleStep(), 0.1);
}

}  // namespace
}  // namespace quorvel
