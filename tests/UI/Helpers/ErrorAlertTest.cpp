/*
 * Tests that an error set on the alert opens a message box, that a later error changes the same
 * box, and that the button, Escape or clearing the error takes it away. State runs both ways:
 * setting the error drives the box, and dismissing the box empties the error. Showing and hiding
 * may need turns of the event loop, so the tests wait for them, while the error itself is checked
 * at once.
 */
#include "UI/Helpers/ErrorAlert.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::waitUntil;

// The tags and the ampersand would vanish or change if a label took the text as markup, so a
// literal match proves plain display.
struct SaveError {
  QString description() const { return QStringLiteral("The configuration <b>Stage</b> could not be saved."); }
  QString recoverySuggestion() const { return QStringLiteral("Check <i>disk</i> space & retry."); }
};
// Has no recoverySuggestion() at all, so the conversion must compile without one and leave that
// text empty.
struct BareError {
  QString description() const { return QStringLiteral("Something failed."); }
};

// The texts a person reads in the alert, from its labels as they are drawn.
QStringList shownTexts(QMessageBox* box) {
  QStringList texts;
  for (auto* label : box->findChildren<QLabel*>()) {
    // Labels that are hidden or carry no text, such as one holding only an icon, are not something
    // to read.
    if (!label->isVisible() || label->text().isEmpty()) continue;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    texts << label->text();
  }
  return texts;
}

class ErrorAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(400, 300);
    window_.show();
  }
  QMainWindow window_;
};

TEST(AlertError, FromAnyErrorWithADescription) {
  const AlertError full = AlertError::from(SaveError{});
  EXPECT_EQ(full.description, SaveError{}.description());
  EXPECT_EQ(full.recoverySuggestion, SaveError{}.recoverySuggestion());
  EXPECT_TRUE(AlertError::from(BareError{}).recoverySuggestion.isEmpty());
}

TEST_F(ErrorAlertTest, ShowsTheErrorAsPlainTextAndTheButtonClearsIt) {
  ErrorAlert alert(&window_);
  int changes = 0;
  QObject::connect(&alert, &ErrorAlert::errorChanged, [&] { ++changes; });
  EXPECT_EQ(alert.messageBox(), nullptr);

  alert.setError(AlertError::from(SaveError{}));
  QMessageBox* box = alert.messageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // Names from files are shown literally, markup and all.
  EXPECT_TRUE(shownTexts(box).contains(SaveError{}.description()));
  EXPECT_TRUE(shownTexts(box).contains(SaveError{}.recoverySuggestion()));
  const auto buttons = box->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));

  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_FALSE(alert.error().has_value());
  // One change for setting the error and one for clearing it.
  EXPECT_EQ(changes, 2);
  // The box may be deleted during the wait; the QPointer then turns null where a plain pointer
  // would dangle.
  QPointer<QMessageBox> gone(box);
  EXPECT_TRUE(waitUntil([&] { return gone.isNull() || !gone->isVisible(); }));
  EXPECT_EQ(alert.messageBox(), nullptr);
}

TEST_F(ErrorAlertTest, FollowsTheErrorWhileShownAndEscapeAlsoClears) {
  ErrorAlert alert(&window_);
  alert.setError(AlertError::from(BareError{}));
  QMessageBox* box = alert.messageBox();
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_TRUE(shownTexts(box).contains(QStringLiteral("Something failed.")));

  // A new error replaces the text in the same alert.
  alert.setError(AlertError{QStringLiteral("Other"), QStringLiteral("Try later.")});
  // The same box must stay, so the reader sees the text change and not a second alert.
  EXPECT_EQ(alert.messageBox(), box);
  EXPECT_TRUE(waitUntil([&] { return shownTexts(box).contains(QStringLiteral("Try later.")); }));
  EXPECT_TRUE(shownTexts(box).contains(QStringLiteral("Other")));

  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(alert.error().has_value());

  // Clearing the error from outside takes the alert away.
  alert.setError(AlertError{QStringLiteral("Third"), {}});
  // Guarded for the same reason, as clearing the error may delete the box.
  QPointer<QMessageBox> third(alert.messageBox());
  ASSERT_TRUE(waitUntil([&] { return third && third->isVisible(); }));
  alert.setError(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return third.isNull() || !third->isVisible(); }));
}

}  // namespace
}  // namespace quorvel
