/*
 * Checks the keyword list editor, its rows and the editor of a single keyword against plain lists,
 * with no inspector or data store behind them. Two small hosts own the keywords and give the
 * widgets bindings that read and write those lists, plus callbacks that record what was opened or
 * removed. Tests type and click, then compare the host's list with what the widgets show. Since
 * the host owns the list, a test can also change it without telling the editor.
 */
#include "UI/Channels/KeywordEditors.h"
#include "UI/Channels/KeywordFieldsForm.h"
#include "UI/Channels/KeywordRow.h"

#include "DocumentSchema/PlatformConversions.h"
#include "UI/Helpers/PlaceholderOverlay.h"
#include "support/ManualAnimationClock.h"

#include <QApplication>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Tests that delete by id need two calls to give different ids; a copy keeps the id of its source.
Keyword editorKeywordWith(const QString& text) {
  Keyword keyword;
  keyword.text = text;
  return keyword;
}

// A keyword list kept here, as a channel's or the configuration's list would be.
struct ListHost {
  // Must stand before the editor: members are built in declaration order, and the editor's binding
  // reads this list. The lambdas capture this, so a host must stay where it was built.
  QList<Keyword> keywords;
  QList<QUuid> opened;
  // Counts calls of the setter, which tells "nothing was written" apart from "the same list was
  // written again".
  int writes = 0;
  KeywordListEditor editor;

  explicit ListHost(QList<Keyword> initial, bool showHeader = true)
      : keywords(std::move(initial)),
        editor(Binding<QList<Keyword>>([this] { return keywords; },
                                       [this](const QList<Keyword>& value) {
                                         keywords = value;
                                         ++writes;
                                       }),
               showHeader, [this](const QUuid& id) { opened.append(id); }) {
    // A fixed size and a shown window give the rows real geometry to be checked.
    editor.resize(400, 400);
    editor.show();
  }

  void type(const QString& text) { QTest::keyClicks(editor.newKeywordField(), text); }
  // Asks whether the label would show if the editor did, so a hidden parent in between counts as
  // well.
  bool errorShown() const { return editor.messageLabel()->isVisibleTo(&editor); }
};

TEST(KeywordListEditor, ShowsOneVisibleRowPerKeywordInATallEnoughList) {
  auto fire = editorKeywordWith(QStringLiteral("fire"));
  fire.replacementText = QStringLiteral("***");
  ListHost host({fire, editorKeywordWith(QStringLiteral("water"))});
  // Lets the pending layout run; row positions are not reliable before it.
  QApplication::processEvents();
  auto* list = host.editor.list();
  ASSERT_TRUE(list->isVisibleTo(&host.editor));
  ASSERT_EQ(list->count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* row = host.editor.rowAt(i);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    // Each row lies fully inside the list's viewport: the list shows the keywords, not an empty box.
    EXPECT_TRUE(list->viewport()->rect().contains(row->geometry())) << i;
  }
  EXPECT_EQ(host.editor.rowAt(0)->textLabel()->text(), QStringLiteral("fire"));
  EXPECT_EQ(host.editor.rowAt(0)->replacementLabel()->text(), QStringLiteral("***"));
  EXPECT_TRUE(host.editor.rowAt(0)->replacementLabel()->isVisible());
  // The second keyword has no replacement, so its label is hidden and not merely blank.
  EXPECT_FALSE(host.editor.rowAt(1)->replacementLabel()->isVisible());
  EXPECT_EQ(host.editor.title(), QStringLiteral("Keywords"));
}

TEST(KeywordListEditor, AnEmptyListShowsOnlyTheNewKeywordRow) {
  // No header is asked for, which is why the title below is empty.
  ListHost host({}, false);
  EXPECT_FALSE(host.editor.list()->isVisibleTo(&host.editor));
  EXPECT_TRUE(host.editor.title().isEmpty());
  EXPECT_EQ(host.editor.newKeywordField()->placeholderText(), QStringLiteral("New Keyword"));
  EXPECT_FALSE(host.editor.addButton()->isEnabled());
  EXPECT_FALSE(host.errorShown());
}

TEST(KeywordListEditor, TheTextIsCheckedAsItIsTypedAndAddedByTheButton) {
  ListHost host({editorKeywordWith(QStringLiteral("Mayday"))});
  host.type(QStringLiteral("mayday"));
  EXPECT_TRUE(host.errorShown());
  EXPECT_EQ(host.editor.messageLabel()->text(), QStringLiteral("Keyword already exists!"));
  EXPECT_FALSE(host.editor.addButton()->isEnabled());
  // Return follows the same rule as the disabled button, so the rejected text causes no write.
  QTest::keyClick(host.editor.newKeywordField(), Qt::Key_Return);
  EXPECT_EQ(host.writes, 0);

  // Appended to the field, this makes "mayday!", which no longer equals "Mayday" when case is
  // ignored.
  host.type(QStringLiteral("!"));
  EXPECT_FALSE(host.errorShown());
  ASSERT_TRUE(host.editor.addButton()->isEnabled());
  host.editor.addButton()->click();
  ASSERT_EQ(host.keywords.size(), 2);
  const Keyword& added = host.keywords[1];
  EXPECT_EQ(added.text, QStringLiteral("mayday!"));
  EXPECT_TRUE(added.shouldHighlight);
  EXPECT_EQ(added.highlightColor, Keyword::defaultHighlightColor());
  EXPECT_FALSE(added.isSensitive);
  // Adding clears the field. An empty field disables the button but shows no error, so the user is
  // not scolded right after a success.
  EXPECT_TRUE(host.editor.newKeywordField()->text().isEmpty());
  EXPECT_FALSE(host.editor.addButton()->isEnabled());
  EXPECT_FALSE(host.errorShown());
  EXPECT_EQ(host.editor.list()->count(), 2);
}

TEST(KeywordListEditor, ASingleSpaceIsAKeywordAndReturnAddsIt) {
  ListHost host({});
  // The text is not trimmed before the check: a space counts as content, unlike an empty field.
  host.type(QStringLiteral(" "));
  EXPECT_TRUE(host.editor.addButton()->isEnabled());
  QTest::keyClick(host.editor.newKeywordField(), Qt::Key_Return);
  ASSERT_EQ(host.keywords.size(), 1);
  EXPECT_EQ(host.keywords[0].text, QStringLiteral(" "));
  EXPECT_TRUE(host.editor.list()->isVisibleTo(&host.editor));
}

TEST(KeywordListEditor, AListChangedSinceTheCheckIsCheckedAgainOnAdd) {
  ListHost host({});
  host.type(QStringLiteral("fire"));
  ASSERT_TRUE(host.editor.addButton()->isEnabled());
  // Assigned past the binding's setter, so the editor hears nothing and its button keeps the state
  // from the earlier check.
  host.keywords = {editorKeywordWith(QStringLiteral("FIRE"))};  // added elsewhere meanwhile
  // Has to read the list afresh. Relying on the earlier check would store "fire" beside "FIRE".
  host.editor.addKeyword();
  EXPECT_EQ(host.keywords.size(), 1);
  EXPECT_TRUE(host.errorShown());
  EXPECT_FALSE(host.editor.addButton()->isEnabled());
}

TEST(KeywordListEditor, RowsOpenByClickAndMenuAndDeleteEveryEntryOfTheirId) {
  const auto fire = editorKeywordWith(QStringLiteral("fire"));
  const auto water = editorKeywordWith(QStringLiteral("water"));
  ListHost host({fire, water, fire});
  // Emits the list's click signal directly, so the test needs no pixel position for the row.
  emit host.editor.list()->itemClicked(host.editor.list()->item(1));
  EXPECT_EQ(host.opened, QList<QUuid>{water.id});

  // The caller owns the menu it is given, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(host.editor.makeRowMenu(1));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Edit"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
  menu->actions()[0]->trigger();
  EXPECT_EQ(host.opened.size(), 2);

  std::unique_ptr<QMenu> first(host.editor.makeRowMenu(0));
  // Rows 0 and 2 share one id, so deleting from row 0 removes both and leaves "water".
  first->actions()[1]->trigger();
  ASSERT_EQ(host.keywords.size(), 1);
  EXPECT_EQ(host.keywords[0].id, water.id);
  EXPECT_EQ(host.editor.list()->count(), 1);

  host.editor.list()->setCurrentRow(0);
  host.editor.list()->setFocus();
  // The Delete key acts on the current row; with the last keyword gone the list hides itself
  // again.
  QTest::keyClick(host.editor.list(), Qt::Key_Delete);
  EXPECT_TRUE(host.keywords.isEmpty());
  EXPECT_FALSE(host.editor.list()->isVisibleTo(&host.editor));
}

TEST(KeywordListEditor, AnEarlierErrorStaysUntilTheTextChanges) {
  const auto fire = editorKeywordWith(QStringLiteral("fire"));
  ListHost host({fire});
  host.type(QStringLiteral("fire"));
  ASSERT_TRUE(host.errorShown());
  // Deleting the clashing keyword does not check the waiting text again, so the message outlives
  // its cause.
  host.editor.deleteKeyword(fire.id);
  EXPECT_TRUE(host.errorShown());
  // Going to "fires" and back to "fire" changes the text twice; the second check finds no clash
  // any more.
  host.type(QStringLiteral("s"));
  host.editor.newKeywordField()->backspace();
  EXPECT_FALSE(host.errorShown());
  EXPECT_TRUE(host.editor.addButton()->isEnabled());
}

TEST(KeywordRow, SensitiveTextIsBlurredAndTheSwatchIgnoresOpacity) {
  auto keyword = editorKeywordWith(QStringLiteral("secret"));
  keyword.isSensitive = true;
  keyword.replacementText = QStringLiteral("[x]");
  // Opacity 0.2 would make the swatch nearly invisible, so it is drawn with the same red at full
  // opacity.
  keyword.highlightColor = makeColor(RgbaColor{1.0, 0.0, 0.0, 0.2});
  // Time moves by advanceBy here, so the fade can be looked at halfway without waiting.
  test::ManualAnimationClock clock;
  KeywordRow row(keyword);
  EXPECT_DOUBLE_EQ(row.textBlurRadius(), KeywordRow::kSensitiveBlurRadius);
  EXPECT_EQ(row.textLabel()->text(), QStringLiteral("secret"));  // blurred, not replaced
  EXPECT_EQ(KeywordRow::swatchColor(keyword).alphaF(), 1.0);
  EXPECT_EQ(KeywordRow::swatchColor(keyword).red(), 255);
  row.show();
  EXPECT_TRUE(row.swatch()->isVisible());

  keyword.isSensitive = false;
  keyword.shouldHighlight = false;
  row.setKeyword(keyword);
  EXPECT_FALSE(row.swatch()->isVisible());
  // The blur fades out over a quarter of a second.
  clock.advanceBy(100);
  EXPECT_GT(row.textBlurRadius(), 0.0);
  EXPECT_LT(row.textBlurRadius(), KeywordRow::kSensitiveBlurRadius);
  // 100 and 160 make 260 ms, just past the 250 ms of the fade, so the radius must be exactly 0.
  clock.advanceBy(160);
  EXPECT_EQ(row.textBlurRadius(), 0.0);
}

// The editor of one keyword of a list, as the inspector makes it.
struct DetailsHost {
  // Declared before the view, whose binding reads entry 0; entry 1 is there to clash with.
  QList<Keyword> keywords{editorKeywordWith(QStringLiteral("fire")), editorKeywordWith(QStringLiteral("water"))};
  QList<Keyword> removed;
  KeywordDetailsView view{
      Binding<Keyword>([this] { return keywords[0]; }, [this](const Keyword& value) { keywords[0] = value; }),
      [this](const QString& text, const Keyword& edited) { return validateKeywordText(text, edited.id, keywords, QLocale()); },
      [this](const Keyword& keyword) { removed.append(keyword); }};
};

TEST(KeywordDetailsView, EditsEveryFieldInPlaceAndReportsAFailingTextWhileStoringIt) {
  DetailsHost host;
  host.view.show();
  EXPECT_FALSE(host.view.messageLabel()->isVisible());
  EXPECT_EQ(host.view.sensitiveBox()->text(), QStringLiteral("Sensitive"));

  host.view.textField()->selectAll();
  QTest::keyClicks(host.view.textField(), QStringLiteral("WATER"));
  // The failing text is stored anyway, so the message warns about a value that is already in the
  // list.
  EXPECT_EQ(host.keywords[0].text, QStringLiteral("WATER"));
  EXPECT_TRUE(host.view.messageLabel()->isVisible());
  EXPECT_EQ(host.view.messageLabel()->text(), QStringLiteral("Keyword already exists!"));

  host.view.textField()->selectAll();
  QTest::keyClick(host.view.textField(), Qt::Key_Delete);
  EXPECT_EQ(host.view.messageLabel()->text(), QStringLiteral("Keyword cannot be empty."));
  QTest::keyClicks(host.view.textField(), QStringLiteral("Fire"));
  EXPECT_FALSE(host.view.messageLabel()->isVisible());

  host.view.sensitiveBox()->click();
  EXPECT_TRUE(host.keywords[0].isSensitive);
  // The password mode masks what is drawn; the field still returns the real text.
  EXPECT_EQ(host.view.textField()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(host.view.textField()->text(), QStringLiteral("Fire"));

  auto* colorButton = host.view.fields()->colorButton();
  EXPECT_TRUE(colorButton->isVisible());
  host.view.highlightBox()->click();
  EXPECT_FALSE(host.keywords[0].shouldHighlight);
  EXPECT_FALSE(colorButton->isVisible());
  EXPECT_EQ(host.keywords[0].highlightColor, Keyword::defaultHighlightColor());  // kept
  host.view.highlightBox()->click();
  QColor halfRed(Qt::red);
  halfRed.setAlphaF(0.5);
  host.view.fields()->pickColor(halfRed);
  // The tolerance allows for rounding when the picked colour is converted and stored.
  EXPECT_NEAR(displayColor(host.keywords[0].highlightColor, true).alpha, 0.5, 0.01);

  // The hint shows while the replacement is empty and goes once there is text.
  EXPECT_TRUE(host.view.fields()->replacementPlaceholder()->isShown());
  QTest::keyClicks(host.view.replacementField(), QStringLiteral("F***"));
  EXPECT_EQ(host.keywords[0].replacementText, QStringLiteral("F***"));
  EXPECT_FALSE(host.view.fields()->replacementPlaceholder()->isShown());

  host.view.deleteButton()->click();
  ASSERT_EQ(host.removed.size(), 1);
  EXPECT_EQ(host.removed[0].id, host.keywords[0].id);
}

}  // namespace
}  // namespace quorvel
