/*
 * Drives an editor for a FlashWindowPayload through its widgets and checks both the stored payload
 * and what the controls show. Typed numbers go in through type() and are read back with shown(),
 * while the fixture's Stored object records the writes. Values outside a field's range must not
 * reach the payload, and edits to one setting must keep the others and the payload's id.
 */
#include "UI/Automations/Actions/FlashWindowActionView.h"

#include "ActionEditorTestSupport.h"
#include "UI/Helpers/StepperTextField.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::Stored;

// QAbstractSpinBox keeps lineEdit() protected, so the inner edit is looked up as a child widget.
QLineEdit* editOf(StepperTextField* field) { return field->field()->findChild<QLineEdit*>(); }
QString shown(StepperTextField* field) { return editOf(field)->text(); }

// Sends the text key by key, so the field can refuse single characters. Selecting all first makes
// the text replace the old value, suffix included, and Return commits it.
void type(StepperTextField* field, const QString& text) {
  QLineEdit* edit = editOf(field);
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

struct FlashEditor : ::testing::Test {
  // Declaration order matters: id and view are both initialised from flash, and view is destroyed
  // before the payload its binding leads to.
  Stored<FlashWindowPayload> flash{FlashWindowPayload{}};
  QUuid id = flash.value.id;
  FlashWindowActionView view{flash.binding()};
  // isVisible() is false for children of a window that was not shown, so the visibility checks
  // need this.
  void SetUp() override { view.show(); }
};

TEST_F(FlashEditor, DefaultActionShowsItsSettings) {
  EXPECT_EQ(view.modePicker()->currentText(), QStringLiteral("Timed"));
  EXPECT_EQ(view.colorWell()->property("color").value<QColor>(), QColor::fromRgbF(1, 1, 1, 1));
  EXPECT_EQ(shown(view.durationField()), QStringLiteral("0.5s"));
  EXPECT_TRUE(view.repeatsField()->isVisible());
  EXPECT_EQ(shown(view.repeatsField()), QStringLiteral("1"));
  EXPECT_TRUE(view.textField()->text().isEmpty());
  EXPECT_EQ(view.textField()->placeholderText(), QStringLiteral("Optional"));
  EXPECT_EQ(shown(view.fontSizeField()), QStringLiteral("34"));
  EXPECT_EQ(shown(view.cooldownField()), QStringLiteral("0s"));
  EXPECT_EQ(view.cooldownHelp()->text(),
            QStringLiteral("Prevents this flash window from being triggered again until this time has passed."));
  EXPECT_TRUE(view.cooldownHelp()->isVisible());
  EXPECT_FALSE(view.untilAcknowledgedNote()->isVisible());
  EXPECT_EQ(flash.writes, 0);
}

TEST_F(FlashEditor, UntilAcknowledgedHidesRepeatsAndKeepsTheirValue) {
  // 4 differs from the default of 1, so a reset to the default would be noticed after the mode
  // changes.
  type(view.repeatsField(), QStringLiteral("4"));
  ASSERT_EQ(flash.value.repeats.value(), 4);
  ASSERT_TRUE(choose(view.modePicker(), QStringLiteral("Until Acknowledged")));
  EXPECT_EQ(flash.value.mode, FlashWindowPayload::Mode::untilAcknowledged);
  EXPECT_FALSE(view.repeatsField()->isVisible());
  EXPECT_TRUE(view.untilAcknowledgedNote()->isVisible());
  EXPECT_EQ(view.untilAcknowledgedNote()->text(),
            QStringLiteral("The flash will repeat continuously until the user clicks to dismiss it."));
  EXPECT_EQ(flash.value.repeats.value(), 4);

  ASSERT_TRUE(choose(view.modePicker(), QStringLiteral("Timed")));
  EXPECT_TRUE(view.repeatsField()->isVisible());
  EXPECT_FALSE(view.untilAcknowledgedNote()->isVisible());
  EXPECT_EQ(shown(view.repeatsField()), QStringLiteral("4"));
  EXPECT_EQ(flash.value.id, id);
}

TEST_F(FlashEditor, RepeatsStayWithinOneToTen) {
  view.repeatsField()->field()->stepDown();
  EXPECT_EQ(flash.value.repeats.value(), 1) << "0 is stored as 1";
  EXPECT_EQ(shown(view.repeatsField()), QStringLiteral("1"));
  type(view.repeatsField(), QStringLiteral("0"));
  EXPECT_EQ(flash.value.repeats.value(), 1);
  EXPECT_EQ(shown(view.repeatsField()), QStringLiteral("1"));

  type(view.repeatsField(), QStringLiteral("10"));
  EXPECT_EQ(flash.value.repeats.value(), 10);
  view.repeatsField()->field()->stepUp();
  EXPECT_EQ(flash.value.repeats.value(), 10);
  // The field refuses the digit that would leave its range.
  type(view.repeatsField(), QStringLiteral("11"));
  // Whether the entry ends as 1, with the second digit refused, or stays at 10 is left open. What
  // must hold is the upper limit and that the field shows the stored number.
  EXPECT_LE(flash.value.repeats.value(), 10);
  EXPECT_EQ(shown(view.repeatsField()), QString::number(flash.value.repeats.value()));
}

TEST_F(FlashEditor, SecondsFieldsTakeTypedValuesOnlyInTheirOwnRange) {
  // 7 is above the duration's limit of 5.0. The entry is dropped, not cut to 5.0, so both payload
  // and field return to 0.5.
  type(view.durationField(), QStringLiteral("7"));
  EXPECT_EQ(flash.value.duration, 0.5);
  EXPECT_EQ(shown(view.durationField()), QStringLiteral("0.5s"));

  type(view.cooldownField(), QStringLiteral("120"));
  EXPECT_EQ(flash.value.cooldownPeriod, 120);
  EXPECT_EQ(shown(view.cooldownField()), QStringLiteral("120s"));
  // 301 is out of range, so the last good value, 120, stays.
  type(view.cooldownField(), QStringLiteral("301"));
  EXPECT_EQ(flash.value.cooldownPeriod, 120);

  // Each field keeps its own bounds: 5.0 limits the duration only.
  view.cooldownField()->field()->stepUp();
  // One step is 10 seconds here, 120 to 130, but a tenth of a second for the duration, 0.5 to 0.6.
  EXPECT_EQ(flash.value.cooldownPeriod, 130);
  view.durationField()->field()->stepUp();
  EXPECT_DOUBLE_EQ(flash.value.duration, 0.6);
  EXPECT_EQ(shown(view.durationField()), QStringLiteral("0.6s"));

  type(view.fontSizeField(), QStringLiteral("8"));
  EXPECT_EQ(flash.value.fontSize, 34);
  type(view.fontSizeField(), QStringLiteral("48"));
  EXPECT_EQ(flash.value.fontSize, 48);
  EXPECT_EQ(flash.value.id, id);
}

TEST_F(FlashEditor, ColourKeepsItsOpacityAndAnUnconvertibleOneIsMidGrey) {
  view.chooseColor(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_DOUBLE_EQ(flash.value.color.red(), 1.0);
  EXPECT_DOUBLE_EQ(flash.value.color.green(), 0.0);
  // Half of 65535 is rounded to 32768, which reads back as about 0.500008, so an exact comparison
  // with 0.5 would fail.
  EXPECT_NEAR(flash.value.color.alpha(), 0.5, 1e-4);  // QColor keeps 16 bits
  EXPECT_NEAR(view.colorWell()->property("color").value<QColor>().alphaF(), 0.5, 0.01);

  // A default QColor is invalid and has no components to take over, so the opaque mid grey is
  // stored in its place.
  view.chooseColor(QColor());
  EXPECT_DOUBLE_EQ(flash.value.color.red(), 0.5);
  EXPECT_DOUBLE_EQ(flash.value.color.green(), 0.5);
  EXPECT_DOUBLE_EQ(flash.value.color.blue(), 0.5);
  EXPECT_DOUBLE_EQ(flash.value.color.alpha(), 1.0);
  EXPECT_EQ(flash.value.id, id);
}

TEST_F(FlashEditor, TextIsStoredAsTyped) {
  // The spaces at both ends show that nothing is trimmed, and no Return is needed for the text to
  // be stored.
  QTest::keyClicks(view.textField(), QStringLiteral("  Cue 4 "));
  EXPECT_EQ(flash.value.text, QStringLiteral("  Cue 4 "));
  EXPECT_EQ(flash.value.id, id);
}

}  // namespace
}  // namespace quorvel
