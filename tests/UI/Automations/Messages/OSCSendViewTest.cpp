/*
 * Drives the OSC send editor and its argument editor through real clicks and key presses, then
 * compares both the widgets and the value behind them. A view test keeps its OSCSend in a
 * test::Bound, passes the binding to the view together with the fixture's environment, and reads
 * send.value to see what was written. Edits made through the widgets show up at once, while a
 * value changed directly is followed by refresh() before the widgets are checked. Rules that need
 * no widget, such as parameter names and default arguments, are checked as tables against static
 * functions.
 */
#include "UI/Automations/Messages/OSCSendView.h"

#include "MessageEditorTestSupport.h"
#include "UI/Automations/Messages/ContextVariablePalette.h"
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"
#include "UI/Automations/Messages/OSCArgumentEditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

// Only the message is filled in. The destination keeps its default, which the picker shows as All
// Destinations.
OSCSend sendTo(const QString& address, std::vector<OSCArgument> arguments = {}) {
  OSCSend send;
  send.message.addressPattern = address;
  send.message.arguments = std::move(arguments);
  return send;
}

// Gives one entry per argument row and writes "-" for a hidden label, so text left in a hidden
// label is not taken for a hint. isVisibleTo() tells whether the label would appear if the view
// were shown, which matters because these tests never show the view.
QStringList hints(const OSCSendView& view) {
  QStringList texts;
  for (int i = 0; i < view.argumentRowCount(); ++i) {
    QLabel* hint = view.argumentHintLabel(i);
    texts << (hint->isVisibleTo(&view) ? hint->text() : QStringLiteral("-"));
  }
  return texts;
}

// Acts as a user picking an entry: QComboBox emits activated() for user choices but not for
// setCurrentIndex(), so the signal is emitted by hand. A missing entry ends only this helper; the
// calling test records the failure and goes on.
void chooseOsc(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

TEST(OSCSendView, OffersAllDestinationsThenEachByNameOrHost) {
  test::MessageEditorFixture f;
  // Declared ahead of both views, so it is destroyed after them and their binding has a value to
  // reach for as long as they live.
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/go"))};
  {
    OSCSendView view(send.binding(), f.environment());
    EXPECT_EQ(view.destinationLabel()->text(), QStringLiteral("Destination"));
    EXPECT_EQ(test::comboItems(view.destinationPicker()), QStringList{"All Destinations"});
  }
  OSCDestination named;
  named.name = QStringLiteral("Lights");
  named.host = QStringLiteral("10.0.0.1");
  OSCDestination unnamed;
  unnamed.host = QStringLiteral("10.0.0.2");
  // A disabled destination still has to be offered, and without a name it is listed by its host.
  unnamed.isEnabled = false;
  f.data->setOscDestinations({named, unnamed});
  OSCSendView view(send.binding(), f.environment());
  EXPECT_EQ(test::comboItems(view.destinationPicker()), (QStringList{"All Destinations", "Lights", "10.0.0.2"}));
  EXPECT_EQ(view.destinationPicker()->currentIndex(), 0);

  // The choice has to reach two places: the stored id and the address field, which keeps a
  // destination of its own.
  chooseOsc(view.destinationPicker(), QStringLiteral("10.0.0.2"));
  EXPECT_EQ(send.value.destinationID, unnamed.id);
  EXPECT_EQ(view.addressField()->destinationID(), unnamed.id);
  chooseOsc(view.destinationPicker(), QStringLiteral("All Destinations"));
  EXPECT_EQ(send.value.destinationID, std::nullopt);
}

TEST(OSCSendView, ADeletedDestinationSelectsNothingAndStaysStored) {
  test::MessageEditorFixture f;
  OSCDestination lights;
  lights.name = QStringLiteral("Lights");
  f.data->setOscDestinations({lights});
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/go"))};
  send.value.destinationID = lights.id;
  OSCSendView view(send.binding(), f.environment());
  EXPECT_EQ(view.destinationPicker()->currentText(), QStringLiteral("Lights"));
  // The picker follows this change without a refresh(). It must end at -1 and not at 0, since 0
  // would claim that the message goes to all destinations. The zero writes show that refilling the
  // picker does not overwrite the stored id.
  f.data->setOscDestinations({});
  EXPECT_EQ(view.destinationPicker()->currentIndex(), -1);
  EXPECT_EQ(send.value.destinationID, lights.id);
  EXPECT_EQ(send.writes, 0);
}

TEST(OSCSendView, ListsPathParametersOfTheAddress) {
  struct Case {
    QString address;
    QStringList names;
  };
  // Braces count as a parameter only when they hold a single name: "{}" and the alternatives in
  // "{left,right}" give nothing. A repeated name is listed once per occurrence, so "/{a}/{b}/{a}"
  // gives a, b, a in address order.
  const Case cases[] = {
      {"/cue/{number}/go", {"number"}},
      {"/a/{}", {}},
      {"/mixer/{left,right}/gain", {}},
      {"/{a}/{b}/{a}", {"a", "b", "a"}},
      {"/plain", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OSCSendView::pathParameterNames(c.address), c.names) << c.address.toStdString();

  test::MessageEditorFixture f;
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/cue/{number}/go"))};
  OSCSendView view(send.binding(), f.environment());
  EXPECT_TRUE(view.pathParameters()->isVisibleTo(&view));
  EXPECT_EQ(view.pathParametersDisclosure()->text(), QStringLiteral("Path Parameters"));
  EXPECT_FALSE(view.pathParameterRows()->isVisibleTo(&view));  // collapsed at first
  view.pathParametersDisclosure()->click();
  // One parameter yields two labels, its name and the note saying where its value comes from.
  QStringList texts;
  for (QLabel* label : view.pathParameterRows()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{"number", "resolved from trigger context"}));

  // This changes the value without going through the view, so refresh() has to make the view read
  // it again. Alternatives leave no parameter names, and then the whole section hides, not just
  // its rows.
  send.value.message.addressPattern = QStringLiteral("/mixer/{left,right}/gain");
  view.refresh();
  EXPECT_FALSE(view.pathParameters()->isVisibleTo(&view));
}

TEST(OSCSendView, TypingTheAddressWritesIt) {
  test::MessageEditorFixture f;
  test::Bound<OSCSend> send{sendTo(QString())};
  OSCSendView view(send.binding(), f.environment());
  // Keys arrive one at a time, so the view also passes through unfinished patterns such as
  // "/cue/{id" before the brace is closed. The parameter section must appear from the typing
  // alone, without a refresh().
  QTest::keyClicks(view.addressField()->textField(), QStringLiteral("/cue/{id}"));
  EXPECT_EQ(send.value.message.addressPattern, QStringLiteral("/cue/{id}"));
  EXPECT_TRUE(view.pathParameters()->isVisibleTo(&view));
}

TEST(OSCSendView, AddsChangesAndRemovesArguments) {
  test::MessageEditorFixture f;
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/x"))};
  OSCSendView view(send.binding(), f.environment());
  EXPECT_EQ(view.addArgumentButton()->text(), QStringLiteral("Add Argument"));
  view.addArgumentButton()->click();
  ASSERT_EQ(view.argumentRowCount(), 1);
  EXPECT_EQ(send.value.message.arguments, std::vector<OSCArgument>{OSCArgument::int32(0)});
  // The pointer is fetched once and used again after the type changes, so changing the type must
  // keep the row's editor alive.
  OSCArgumentEditor* editor = view.argumentEditor(0);
  EXPECT_EQ(editor->typePicker()->currentText(), QStringLiteral("Int"));
  EXPECT_TRUE(editor->intField()->isVisibleTo(editor));
  EXPECT_EQ(editor->intField()->text(), QStringLiteral("0"));

  // The new type starts as an empty string, so the typed text is the entire value. The braces are
  // stored as plain characters.
  chooseOsc(editor->typePicker(), QStringLiteral("String"));
  editor->stringField()->setFocus();
  QTest::keyClicks(editor->stringField(), QStringLiteral("{value}"));
  EXPECT_EQ(send.value.message.arguments.front(), OSCArgument::string(QStringLiteral("{value}")));

  // Rows 1 and 2 both start as Int 0. Row 2 then becomes a Bool, which starts at false, so one
  // click on its box makes it true.
  view.addArgumentButton()->click();
  view.addArgumentButton()->click();
  chooseOsc(view.argumentEditor(2)->typePicker(), QStringLiteral("Bool"));
  view.argumentEditor(2)->boolBox()->click();
  EXPECT_EQ(send.value.message.arguments.back(), OSCArgument::boolean(true));

  // Taking out the middle row leaves the String and the Bool, and the Bool moves from index 2 to
  // index 1.
  view.removeArgumentButton(1)->click();
  EXPECT_EQ(send.value.message.arguments,
            (std::vector<OSCArgument>{OSCArgument::string(QStringLiteral("{value}")), OSCArgument::boolean(true)}));
  // The stored list is already correct before this call. The rows are counted only after pending
  // events have run, which lets the view finish removing a row late.
  QCoreApplication::processEvents();
  ASSERT_EQ(view.argumentRowCount(), 2);
  EXPECT_EQ(view.argumentEditor(1)->typePicker()->currentText(), QStringLiteral("Bool"));
  view.removeArgument(5);  // out of range: nothing
  EXPECT_EQ(send.value.message.arguments.size(), 2u);
}

// Another type starts from its default; the type shown, chosen again, keeps the value.
TEST(OSCArgumentEditor, ChoosingATypeDropsTheValue) {
  struct Case {
    OSCArgument before;
    QString shown;
    QString chosen;
    OSCArgument after;
  };
  // Values are not converted between types: Float 2.5 becomes Int 0, not 2. Blob and null have no
  // entry of their own and are shown as Impulse, so choosing Impulse for them counts as the same
  // type and must keep the blob's bytes.
  const Case cases[] = {
      {OSCArgument::string(QStringLiteral("hello")), "String", "Int", OSCArgument::int32(0)},
      {OSCArgument::int32(5), "Int", "Float", OSCArgument::float32(0)},
      {OSCArgument::float32(2.5f), "Float", "Int", OSCArgument::int32(0)},
      {OSCArgument::boolean(true), "Bool", "String", OSCArgument::string(QString())},
      {OSCArgument::blob(QByteArray("abc")), "Impulse", "Bool", OSCArgument::boolean(false)},
      {OSCArgument::impulse(), "Impulse", "Int", OSCArgument::int32(0)},
      {OSCArgument::int32(42), "Int", "Int", OSCArgument::int32(42)},
      {OSCArgument::float32(2.5f), "Float", "Float", OSCArgument::float32(2.5f)},
      {OSCArgument::string(QStringLiteral("hello")), "String", "String", OSCArgument::string(QStringLiteral("hello"))},
      {OSCArgument::boolean(true), "Bool", "Bool", OSCArgument::boolean(true)},
      {OSCArgument::null(), "Impulse", "Impulse", OSCArgument::null()},
      {OSCArgument::blob(QByteArray("abc")), "Impulse", "Impulse", OSCArgument::blob(QByteArray("abc"))},
  };
  for (const Case& c : cases) {
    test::Bound<OSCArgument> argument{c.before};
    OSCArgumentEditor editor(argument.binding());
    EXPECT_EQ(test::comboItems(editor.typePicker()), (QStringList{"Int", "Float", "String", "Bool", "Impulse"}));
    EXPECT_EQ(editor.typePicker()->currentText(), c.shown);
    const bool noControl = c.shown == QStringLiteral("Impulse");
    // An Impulse carries nothing to edit, so all four value controls have to be hidden, also for a
    // blob or null shown under that name.
    if (noControl) {
      for (QWidget* control : std::initializer_list<QWidget*>{editor.intField(), editor.floatField(), editor.stringField(),
                                                              editor.boolBox()})
        EXPECT_FALSE(control->isVisibleTo(&editor));
    }
    // Building the editor must not write. Otherwise a blob would be lost merely by being displayed
    // as Impulse.
    EXPECT_EQ(argument.writes, 0);
    // In the rows where the type stays the same the index does not change, so the emitted
    // activated() is the only signal of a choice.
    chooseOsc(editor.typePicker(), c.chosen);
    EXPECT_EQ(argument.value, c.after) << c.shown.toStdString() << " -> " << c.chosen.toStdString();
  }
}

TEST(OSCArgumentEditor, NumbersAreTakenWhenEditingEndsAndBadTextIsDropped) {
  test::Bound<OSCArgument> integer{OSCArgument::int32(7)};
  test::Bound<OSCArgument> decimal{OSCArgument::float32(0.5f)};
  // After the values: closing the window commits the focused field into them.
  QWidget window;
  auto* intEditor = new OSCArgumentEditor(integer.binding(), &window);
  auto* floatEditor = new OSCArgumentEditor(decimal.binding(), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(intEditor);
  layout->addWidget(floatEditor);
  // Focus changes and the commit at the end of editing depend on an active window, so the test
  // stops here if the window cannot be activated.
  ASSERT_TRUE(test::activate(window));
  EXPECT_EQ(floatEditor->floatField()->text(), QStringLiteral("0.5"));

  struct Case {
    QLineEdit* field;
    QString typed;
    test::Bound<OSCArgument>* bound;
    OSCArgument expected;
  };
  // The rows run in order on the same two editors, and a rejected text must leave what an earlier
  // row stored. After -42 is taken, "abc" fails to parse and 99999999999 exceeds the 32-bit
  // maximum of 2147483647, so both leave -42.
  const Case cases[] = {
      {intEditor->intField(), "-42", &integer, OSCArgument::int32(-42)},
      {intEditor->intField(), "abc", &integer, OSCArgument::int32(-42)},
      {intEditor->intField(), "99999999999", &integer, OSCArgument::int32(-42)},
      {floatEditor->floatField(), "1.25", &decimal, OSCArgument::float32(1.25f)},
      {floatEditor->floatField(), "x", &decimal, OSCArgument::float32(1.25f)},
  };
  for (const Case& c : cases) {
    c.field->setFocus();
    // With everything selected, the first key replaces the old text instead of adding to it.
    c.field->selectAll();
    QTest::keyClicks(c.field, c.typed);
    QTest::keyClick(c.field, Qt::Key_Return);
    EXPECT_EQ(c.bound->value, c.expected) << c.typed.toStdString();
    // The field shows the stored value again.
    EXPECT_EQ(c.field->text(), c.expected.asInt32() ? QString::number(*c.expected.asInt32()) : QStringLiteral("1.25"));
  }
}

TEST(OSCSendView, ShowsTheHintsOfAMatchingDevicePattern) {
  test::MessageEditorFixture f;
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/cue/{id}/go"),
                                   {OSCArgument::int32(1), OSCArgument::int32(2), OSCArgument::int32(3)})};
  OSCSendView view(send.binding(), f.environment());
  // The matching pattern has two hints for three arguments, so the third row shows none. A hint is
  // the type followed by the unit, if there is one.
  EXPECT_EQ(hints(view), (QStringList{"float dB", "INT32", "-"}));
  EXPECT_FALSE(view.autoPopulateButton()->isVisibleTo(&view));  // there are arguments

  // Hints belong to positions and not to arguments: once the second argument is gone, the value 3
  // moves to index 1 and takes over the INT32 hint.
  view.removeArgument(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(send.value.message.arguments, (std::vector<OSCArgument>{OSCArgument::int32(1), OSCArgument::int32(3)}));
  EXPECT_EQ(hints(view), (QStringList{"float dB", "INT32"}));

  send.value.message.addressPattern = QStringLiteral("/unknown");
  view.refresh();
  EXPECT_EQ(hints(view), (QStringList{"-", "-"}));
}

TEST(OSCSendView, AutoPopulatesAnEmptyListFromThePattern) {
  test::MessageEditorFixture f;
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/cue/{number}/go"))};
  OSCSendView view(send.binding(), f.environment());
  // The button needs two things at once: an empty argument list and a matching pattern that has
  // hints.
  ASSERT_TRUE(view.autoPopulateButton()->isVisibleTo(&view));
  EXPECT_EQ(view.autoPopulateButton()->text(), QStringLiteral("Auto-populate from pattern"));
  view.autoPopulateButton()->click();
  // One argument is made per hint, in the order of the hints. The list is then no longer empty, so
  // the button has to hide.
  EXPECT_EQ(send.value.message.arguments,
            (std::vector<OSCArgument>{OSCArgument::float32(0.0f), OSCArgument::int32(0)}));
  EXPECT_FALSE(view.autoPopulateButton()->isVisibleTo(&view));

  // A pattern without hints never offers it.
  send.value = sendTo(QStringLiteral("/cue/{number}/stop"));
  view.refresh();
  EXPECT_FALSE(view.autoPopulateButton()->isVisibleTo(&view));
}

TEST(OSCSendView, DefaultArgumentsFollowTheHintType) {
  struct Case {
    PatternArgumentDefinition hint;
    OSCArgument expected;
  };
  // The first entry of the range supplies the default: {10, 127} gives 10. For an Int, -3.7 is cut
  // towards zero to -3, and 1e12 is limited to 2147483647. A missing or empty range gives 0, and a
  // type without a case of its own, such as "blob", falls back to an empty string.
  const Case cases[] = {
      {{"int", std::vector<double>{10, 127}, std::nullopt}, OSCArgument::int32(10)},
      {{"int", std::vector<double>{-3.7}, std::nullopt}, OSCArgument::int32(-3)},
      {{"INT32", std::nullopt, std::nullopt}, OSCArgument::int32(0)},
      {{"int", std::vector<double>{}, std::nullopt}, OSCArgument::int32(0)},
      {{"int", std::vector<double>{1e12}, std::nullopt}, OSCArgument::int32(2147483647)},
      {{"float", std::vector<double>{0, 1}, QString("dB")}, OSCArgument::float32(0.0f)},
      {{"Float32", std::vector<double>{0.1}, std::nullopt}, OSCArgument::float32(0.1f)},
      // A downloaded bound no 32-bit float holds gives the plain default, never Infinity.
      {{"float", std::vector<double>{1e39}, std::nullopt}, OSCArgument::float32(0.0f)},
      {{"float", std::vector<double>{-1e39}, std::nullopt}, OSCArgument::float32(0.0f)},
      {{"float", std::vector<double>{std::nan("")}, std::nullopt}, OSCArgument::float32(0.0f)},
      {{"string", std::nullopt, std::nullopt}, OSCArgument::string(QString())},
      {{"bool", std::nullopt, std::nullopt}, OSCArgument::boolean(false)},
      {{"blob", std::nullopt, std::nullopt}, OSCArgument::string(QString())},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OSCSendView::defaultArgument(c.hint), c.expected) << c.hint.type.toStdString();
  EXPECT_EQ(OSCSendView::hintText({"float", std::nullopt, QString("dB")}), QStringLiteral("float dB"));
  EXPECT_EQ(OSCSendView::hintText({"float", std::nullopt, std::nullopt}), QStringLiteral("float"));
}

TEST(OSCSendView, EndsWithTheVariablesOfTheTriggerKind) {
  test::MessageEditorFixture f;
  TriggerKindValue kind;
  kind.setValue(TriggerKind::osc);
  auto environment = f.environment();
  // Only the address is handed over, so the kind is declared before the view and outlives it.
  environment.triggerKind = &kind;
  test::Bound<OSCSend> send{sendTo(QStringLiteral("/go"))};
  OSCSendView view(send.binding(), environment);
  ContextVariablePalette* palette = view.variablePalette();
  ASSERT_NE(palette, nullptr);
  // The check below counts visible headers, so the palette has to be opened first.
  palette->setExpanded(true);
  EXPECT_EQ(test::visibleLabels(palette, QStringLiteral("sectionHeader")), (QStringList{"GENERAL", "OSC TRIGGER"}));
  EXPECT_TRUE(palette->findChildren<QToolButton*>(QStringLiteral("variableChip")).isEmpty());
}

}  // namespace
}  // namespace quorvel
