/*
 * Drives the form's text helpers as a user would, with key presses and clicks on real widgets, and
 * reads back what is shown and what is stored. The stepper tests also collect the signalled
 * values, because an out-of-range number must not escape even halfway through typing. The overlay
 * and the conditional helpers are checked by direct calls.
 */
#include "UI/Helpers/PlaceholderOverlay.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Helpers/StepperTextField.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::waitUntil;

// What a person sees in the field: dots while hidden, the text otherwise.
QString shownText(const QLineEdit* edit) { return edit->displayText(); }

TEST(SensitiveTextField, StoredTextOpensHiddenAndTheEyeRevealsIt) {
  QWidget window;
  auto* field = new SensitiveTextField(QStringLiteral("Password"), QStringLiteral("s3cret"), {}, &window);
  // A child's isVisible is true only once its window is shown, so this comes before the checks on
  // the eye button.
  window.show();
  EXPECT_TRUE(field->isTextHidden());
  EXPECT_NE(shownText(field->lineEdit()), QStringLiteral("s3cret"));
  ASSERT_TRUE(field->eyeButton()->isVisible());
  EXPECT_EQ(field->eyeButton()->accessibleName(), QStringLiteral("Show"));
  EXPECT_EQ(field->titleLabel()->text(), QStringLiteral("Password"));

  QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
  EXPECT_FALSE(field->isTextHidden());
  EXPECT_EQ(shownText(field->lineEdit()), QStringLiteral("s3cret"));
  EXPECT_EQ(field->eyeButton()->accessibleName(), QStringLiteral("Hide"));

  // Clearing the text takes the eye away; the mode stays until the field is shown again.
  field->lineEdit()->clear();
  EXPECT_FALSE(field->eyeButton()->isVisible());
  EXPECT_FALSE(field->isTextHidden());
  QTest::keyClicks(field->lineEdit(), QStringLiteral("new"));
  EXPECT_EQ(field->text(), QStringLiteral("new"));
  EXPECT_EQ(shownText(field->lineEdit()), QStringLiteral("new"));
  // Showing the field again picks the mode afresh: it now holds "new", so it comes back hidden.
  field->hide();
  field->show();
  EXPECT_TRUE(field->isTextHidden());
}

// With nothing stored the field opens in clear text and keeps that mode while the first text is
// typed. The eye appears once there is text to hide.
TEST(SensitiveTextField, EmptyFieldStartsInClearTextWithItsPrompt) {
  QWidget window;
  auto* field = new SensitiveTextField(QStringLiteral("Password"), {}, QStringLiteral("Required"), &window);
  window.show();
  EXPECT_FALSE(field->isTextHidden());
  EXPECT_FALSE(field->eyeButton()->isVisible());
  EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Required"));
  QTest::keyClicks(field->lineEdit(), QStringLiteral("abc"));
  EXPECT_TRUE(field->eyeButton()->isVisible());
  EXPECT_EQ(shownText(field->lineEdit()), QStringLiteral("abc"));
}

TEST(StepperTextField, WholeNumbersStayInTheirRange) {
  QWidget window;
  // Whole-number arguments give a QSpinBox here; the decimal test below gets a QDoubleSpinBox from
  // the same class.
  auto* field = new StepperTextField(QStringLiteral("Count"), 5, 1, 10, 1, 60, &window);
  window.show();
  std::vector<double> written;
  QObject::connect(field, &StepperTextField::valueChanged, [&](double v) { written.push_back(v); });
  auto* spin = qobject_cast<QSpinBox*>(field->field());
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(field->field()->width(), 60);
  auto* edit = spin->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);

  struct Case { const char* typed; double after; };
  // Keys are judged one at a time. In "11" the second 1 would make 11, above 10, and is refused,
  // leaving 1. In "2.5" the point is refused and the 5 would then make 25, so 2 stays. 0 is below
  // the lowest value, and Return goes back to 5.
  const Case cases[] = {{"11", 1}, {"0", 5}, {"7", 7}, {"2.5", 2}};
  for (const auto& c : cases) {
    field->setValue(5);
    written.clear();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    QTest::keyClick(edit, Qt::Key_Return);
    for (double v : written) {
      EXPECT_GE(v, 1) << c.typed;
      EXPECT_LE(v, 10) << c.typed;
      EXPECT_EQ(v, std::floor(v)) << c.typed;
    }
    EXPECT_EQ(field->value(), c.after) << c.typed;
  }

  // The stepper stops at both ends.
  field->setValue(9);
  // 9 + 3 would be 12, but the steps stop at 10; further down, 2 stops at 1 in the same way.
  for (int i = 0; i < 3; ++i) spin->stepUp();
  EXPECT_EQ(field->value(), 10);
  field->setValue(2);
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(field->value(), 1);
}

TEST(StepperTextField, DecimalsKeepTheirRangeAndStep) {
  StepperTextField field(QStringLiteral("Seconds"), 1.5, 0.5, 3.0, 0.5, 1, 80);
  field.show();
  auto* spin = qobject_cast<QDoubleSpinBox*>(field.field());
  ASSERT_NE(spin, nullptr);
  // From 1.5 in steps of 0.5 the third step reaches 3.0, and the other two change nothing.
  for (int i = 0; i < 5; ++i) spin->stepUp();
  EXPECT_DOUBLE_EQ(field.value(), 3.0);
  auto* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("9"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(field.value(), 3.0);
}

TEST(Placeholder, PlaceholderColouredTextOverTheTrailingEdgeWhileShown) {
  QPlainTextEdit editor;
  editor.resize(300, 80);
  editor.show();
  PlaceholderOverlay* overlay = placeholder(&editor, QStringLiteral("e.g. <b>Stage</b>"), false);
  EXPECT_FALSE(overlay->label()->isVisible());

  overlay->setShown(true);
  ASSERT_TRUE(overlay->label()->isVisible());
  // Plain text keeps the tags of the sample as literal characters instead of turning them into
  // bold type.
  EXPECT_EQ(overlay->label()->textFormat(), Qt::PlainText);
  const QRect placed = overlay->label()->geometry();
  EXPECT_EQ(placed.right(), editor.contentsRect().right());
  EXPECT_LT(placed.left(), placed.right());
  // Drawn as a placeholder, not in the field's own text colour, which it would take by default.
  EXPECT_EQ(overlay->label()->foregroundRole(), QPalette::PlaceholderText);
  // Clicks pass through the label to what lies beneath, so it can't get in the way of placing the
  // cursor.
  EXPECT_TRUE(overlay->label()->testAttribute(Qt::WA_TransparentForMouseEvents));

  // It follows the editor's size.
  editor.resize(400, 80);
  EXPECT_TRUE(waitUntil([&] { return overlay->label()->geometry().right() == editor.contentsRect().right(); }));
  overlay->setShown(false);
  EXPECT_FALSE(overlay->label()->isVisible());
}

TEST(ApplyIf, TransformsOnlyWhenTheConditionHolds) {
  const auto twice = [](int v) { return v * 2; };
  // A false condition gives the value back unchanged, where applyIfElse runs its second function
  // instead.
  EXPECT_EQ(applyIf(21, true, twice), 42);
  EXPECT_EQ(applyIf(21, false, twice), 21);
  const auto negate = [](int v) { return -v; };
  EXPECT_EQ(applyIfElse(3, true, twice, negate), 6);
  EXPECT_EQ(applyIfElse(3, false, twice, negate), -3);
}

}  // namespace
}  // namespace quorvel
