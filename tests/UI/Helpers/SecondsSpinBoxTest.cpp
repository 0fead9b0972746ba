/*
 * Checks how a number of seconds is written as text and how typed text becomes a value again.
 * Formatting is tested on its own, with the decimal sign taken from the locale. For typing, the
 * spin box sits in a stepper row, and both the final value and those signalled on the way are
 * checked.
 */
#include "UI/Helpers/SecondsSpinBox.h"
#include "UI/Helpers/StepperTextField.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

TEST(SecondsSpinBox, ShowsUpToTwoFractionDigitsAndTheSuffix) {
  const QLocale c(QLocale::C);
  EXPECT_EQ(SecondsSpinBox::format(0.5, c), QStringLiteral("0.5s"));
  EXPECT_EQ(SecondsSpinBox::format(120, c), QStringLiteral("120s"));
  EXPECT_EQ(SecondsSpinBox::format(1.25, c), QStringLiteral("1.25s"));
  EXPECT_EQ(SecondsSpinBox::format(0, c), QStringLiteral("0s"));
  EXPECT_EQ(SecondsSpinBox::format(1000, c), QStringLiteral("1000s"));
  EXPECT_EQ(SecondsSpinBox::format(0.5, QLocale(QLocale::German)), QStringLiteral("0,5s"));
}

// Typed text with or without "s" is taken within the range; anything else leaves the value.
TEST(SecondsSpinBox, TypedValuesAreTakenOnlyWithinTheRange) {
  QWidget window;
  auto* spin = new SecondsSpinBox;
  spin->setLocale(QLocale(QLocale::C));
  auto* row = new StepperTextField(QStringLiteral("Flash Duration"), spin, 0.5, 0.1, 5.0, 0.1, 80, &window);
  window.show();
  std::vector<double> written;
  QObject::connect(row, &StepperTextField::valueChanged, [&](double v) { written.push_back(v); });
  auto* edit = spin->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("0.5s"));

  struct Case {
    const char* typed;
    double after;
  };
  // 7 is above 5.0 and 0 is below 0.1, so both leave the 0.5 set before typing. 0.25 is taken
  // although it isn't a multiple of the 0.1 step.
  const Case cases[] = {{"2", 2}, {"1.5s", 1.5}, {"7", 0.5}, {"0", 0.5}, {"abc", 0.5}, {"0.25", 0.25}};
  for (const auto& c : cases) {
    row->setValue(0.5);
    // Cleared after setValue, so that only values signalled by the typing are checked.
    written.clear();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(row->value(), c.after) << c.typed;
    for (double v : written) {
      EXPECT_GE(v, 0.1) << c.typed;
      EXPECT_LE(v, 5.0) << c.typed;
    }
  }
  row->setValue(0.5);
  EXPECT_EQ(edit->text(), QStringLiteral("0.5s"));
  spin->stepUp();
  EXPECT_DOUBLE_EQ(row->value(), 0.6);
  EXPECT_EQ(edit->text(), QStringLiteral("0.6s"));
}

}  // namespace
}  // namespace quorvel
