/*
 * Checks the OSC address field and its suggestion list against a pattern library that holds the
 * Desk and Board profiles. FieldFixture puts the field and a plain line edit into one active
 * window, so focus can move in and out, and binds the text to a value the tests read. Typing
 * stores the text and refills the list, which shows only while there are focus, text and matches.
 * Choosing a suggestion writes its address, closes the list and records the use in the library's
 * history, from which later suggestions are drawn.
 */
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"

#include "MessageEditorTestSupport.h"
#include "UI/Automations/Messages/OSCAddressPatternHelp.h"

#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct FieldFixture : test::MessageEditorFixture {
  // The window owns the line edit and the field as children, so neither is deleted by hand. The
  // library and data controller sit in the base class and are destroyed after the window.
  QWidget window;
  QLineEdit* other = new QLineEdit(&window);
  test::Bound<QString> address;
  OSCAddressAutocompleteField* field = nullptr;

  // Call this once per fixture, since a widget takes only one layout. The address is set before
  // the field is built, so the field opens with that text.
  void make(std::optional<QUuid> destination = std::nullopt, QString text = {}) {
    address.value = text;
    auto* layout = new QVBoxLayout(&window);
    field = new OSCAddressAutocompleteField(address.binding(), destination, environment(), &window);
    layout->addWidget(field);
    layout->addWidget(other);
    EXPECT_TRUE(test::activate(window));
  }
  void focusField() {
    field->textField()->setFocus();
    // Pending events run here, so the list has reacted to the new focus before the caller looks at
    // it.
    QCoreApplication::processEvents();
  }
  void type(const QString& text) { QTest::keyClicks(field->textField(), text); }
  // A row's button text is the address; its description and source are separate labels inside the
  // row.
  QStringList rowAddresses() const {
    QStringList addresses;
    for (QAbstractButton* row : field->suggestionRows()) addresses << row->text();
    return addresses;
  }
  int dividers() const {
    int count = 0;
    // Only visible dividers count, so the result is 0 while the list is hidden.
    for (QFrame* frame : field->suggestionList()->findChildren<QFrame*>(QStringLiteral("divider")))
      if (frame->isVisibleTo(field)) ++count;
    return count;
  }
};

TEST(OSCAddressAutocompleteField, ShowsTheListOnlyWhileFocusedWithText) {
  FieldFixture f;
  f.library->recordUsage(QStringLiteral("/cue/7/go"), std::nullopt);
  f.make();
  EXPECT_EQ(f.field->textField()->placeholderText(), QStringLiteral("Address Pattern"));
  f.focusField();
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));  // empty text

  f.type(QStringLiteral("/"));
  EXPECT_EQ(f.address.value, QStringLiteral("/"));
  EXPECT_TRUE(f.field->suggestionList()->isVisibleTo(f.field));
  EXPECT_FALSE(f.rowAddresses().isEmpty());

  // The field keeps its focus here, so it is the empty text alone that closes the list.
  QTest::keyClick(f.field->textField(), Qt::Key_Backspace);
  EXPECT_EQ(f.address.value, QString());
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));

  f.type(QStringLiteral("/cue"));
  EXPECT_TRUE(f.field->suggestionList()->isVisibleTo(f.field));
  f.other->setFocus();
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));  // leaving hides it
  f.focusField();
  EXPECT_TRUE(f.field->suggestionList()->isVisibleTo(f.field));  // coming back shows it
}

TEST(OSCAddressAutocompleteField, AFieldThatOpensWithTextWaitsForFocus) {
  FieldFixture f;
  f.make(std::nullopt, QStringLiteral("/cue"));
  EXPECT_EQ(f.field->textField()->text(), QStringLiteral("/cue"));
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));
}

TEST(OSCAddressAutocompleteField, TextWithoutSuggestionsShowsNoBox) {
  FieldFixture f;
  f.make();
  f.focusField();
  f.type(QStringLiteral("/nothing/like/this"));
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));
  EXPECT_TRUE(f.field->suggestionRows().isEmpty());
}

TEST(OSCAddressAutocompleteField, ShowsAtMostTenRowsWithDividersBetween) {
  FieldFixture f;
  // Fourteen history entries match, more than the limit of 10. Dividers stand only between rows,
  // so ten rows have nine and a single row has none.
  for (int i = 0; i < 14; ++i) f.library->recordUsage(QStringLiteral("/cue/%1").arg(i), std::nullopt);
  f.make();
  f.focusField();
  f.type(QStringLiteral("/cue"));
  EXPECT_EQ(f.rowAddresses().size(), 10);
  EXPECT_EQ(f.dividers(), 9);

  // The bound value changes without telling the field, so refresh has to bring in the new text and
  // rebuild the rows.
  f.address.value = QStringLiteral("/cue/13");
  f.field->refresh();
  EXPECT_EQ(f.rowAddresses(), QStringList{QStringLiteral("/cue/13")});
  EXPECT_EQ(f.dividers(), 0);
}

TEST(OSCAddressAutocompleteField, RowsShowAddressDescriptionAndSource) {
  FieldFixture f;
  f.library->recordUsage(QStringLiteral("/cue/board"), std::nullopt);
  f.make();
  f.focusField();
  // The text has no leading slash and is matched inside an address, so it finds both Board
  // patterns.
  f.type(QStringLiteral("board"));
  // The history entry comes first and the device pattern with the same address is left out.
  EXPECT_EQ(f.rowAddresses(), (QStringList{"/cue/board", "/board/go"}));
  const auto rows = f.field->suggestionRows();
  EXPECT_EQ(test::visibleLabels(rows[0], QStringLiteral("source")), QStringList{"history"});
  // The history row has no description, although the Board pattern with the same address has one.
  EXPECT_TRUE(test::visibleLabels(rows[0], QStringLiteral("description")).isEmpty());
  EXPECT_EQ(test::visibleLabels(rows[1], QStringLiteral("source")), QStringList{"deviceProfile"});
  EXPECT_EQ(test::visibleLabels(rows[1], QStringLiteral("description")), QStringList{"Board go"});
}

TEST(OSCAddressAutocompleteField, ChoosingADevicePatternWritesItAndRecordsTheUse) {
  FieldFixture f;
  OSCDestination desk;
  desk.name = QStringLiteral("Desk");
  desk.host = QStringLiteral("10.0.0.5");
  // The field gets only the destination's id; from there the stored destination leads to this
  // profile name, which matches the device of a library profile.
  desk.deviceProfile = QStringLiteral("Desk");
  f.data->setOscDestinations({desk});
  f.make(desk.id);
  f.focusField();
  f.type(QStringLiteral("go"));
  // Only the destination's profile is offered.
  EXPECT_EQ(f.rowAddresses(), QStringList{QStringLiteral("/cue/{number}/go")});

  QTest::mouseClick(f.field->suggestionRows().front(), Qt::LeftButton);
  EXPECT_EQ(f.address.value, QStringLiteral("/cue/{number}/go"));
  EXPECT_EQ(f.field->textField()->text(), QStringLiteral("/cue/{number}/go"));
  // The list closes although the field now holds an address that still has a matching suggestion.
  EXPECT_FALSE(f.field->suggestionList()->isVisibleTo(f.field));
  const auto usage = f.library->addressHistory().value(QStringLiteral("/cue/{number}/go"));
  EXPECT_EQ(usage.frequency, 1);
  EXPECT_EQ(usage.destinationIDs, QSet<QUuid>{desk.id});
  // The use was stamped a moment earlier, so a few seconds of difference are allowed.
  EXPECT_LE(qAbs(usage.lastUsed.secsTo(QDateTime::currentDateTimeUtc())), 5);

  // A second choice of the same address counts up.
  f.focusField();
  EXPECT_TRUE(f.field->suggestionList()->isVisibleTo(f.field));
  // This goes past the mouse and calls the choice directly. The address is the same as before, so
  // its record goes from 1 to 2 instead of a new one being added.
  f.field->chooseSuggestion(f.field->suggestions().front());
  EXPECT_EQ(f.library->addressHistory().value(QStringLiteral("/cue/{number}/go")).frequency, 2);
}

TEST(OSCAddressAutocompleteField, WithoutADestinationOffersEveryProfileAndRecordsNoDestination) {
  FieldFixture f;
  f.make();
  f.focusField();
  f.type(QStringLiteral("go"));
  EXPECT_EQ(f.rowAddresses(), (QStringList{"/cue/{number}/go", "/board/go"}));
  // The last suggestion is /board/go, the second row above.
  f.field->chooseSuggestion(f.field->suggestions().back());
  EXPECT_TRUE(f.library->addressHistory().value(QStringLiteral("/board/go")).destinationIDs.isEmpty());
}

TEST(OSCAddressAutocompleteField, ADestinationWithoutProfileOffersEveryProfile) {
  FieldFixture f;
  OSCDestination plain;
  plain.host = QStringLiteral("10.0.0.9");
  f.data->setOscDestinations({plain});
  f.make(plain.id);
  // No profile means no filter, just as with no destination at all.
  EXPECT_EQ(f.field->destinationDeviceProfile(), std::nullopt);
  f.focusField();
  f.type(QStringLiteral("go"));
  EXPECT_EQ(f.rowAddresses(), (QStringList{"/cue/{number}/go", "/board/go"}));
}

TEST(OSCAddressAutocompleteField, AnOpenListFollowsTheHistory) {
  FieldFixture f;
  f.make();
  f.focusField();
  f.type(QStringLiteral("/new"));
  EXPECT_TRUE(f.rowAddresses().isEmpty());
  // The use is recorded outside the field, and the rows have to follow with no typing or refresh
  // in between.
  f.library->recordUsage(QStringLiteral("/new/address"), std::nullopt);
  EXPECT_EQ(f.rowAddresses(), QStringList{QStringLiteral("/new/address")});
}

TEST(OSCAddressAutocompleteField, HasThePatternHelpBesideIt) {
  FieldFixture f;
  f.make();
  ASSERT_NE(f.field->help(), nullptr);
  EXPECT_FALSE(f.field->help()->isPresented());
  EXPECT_LE(f.field->textField()->maximumWidth(), 300);
}

}  // namespace
}  // namespace quorvel
