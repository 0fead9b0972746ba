/*
 * Checks how a click, drag or key press becomes a text selection, and what the copy action and the
 * keyword sheet then receive. The first tests call TranscriptTextSelection on plain strings. The
 * others run in a fixture with a shown TranscriptPane: addRow puts text in and waits for its row,
 * characterPoint works out where a character is drawn, and send delivers mouse events to that
 * place. The pane's selector holds the current selection, and the fixture's sheet factory records
 * each keyword request instead of building the real sheet.
 */
#include "UI/Transcript/TranscriptPane.h"
#include "UI/Transcript/TranscriptTextSelection.h"

#include "UI/Transcript/FakeTranscriptSource.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::appendEntry;
using test::makeChannel;
using Range = TranscriptTextSelection::Range;

TEST(TranscriptTextSelection, KeywordTextUnderAClick) {
  const QString text = "call the fire brigade now";
  // clicked is an index into the text, and 25 is the text's length, so it means after the last
  // letter. selection is a start and a length: {5, 16} covers 5 up to 21, "the fire brigade", and
  // {} is none.
  struct Case {
    const char* what;
    int clicked;
    Range selection;
    std::optional<QString> expected;
  };
  // A click inside the selection takes all of it, and a click outside takes what is under it: 13
  // is the first place after {9, 4}, so the result is the space and not "fire". Past the end there
  // is no character to take, so the selection is used if there is one.
  const QList<Case> cases{
      {"a word with nothing selected", 10, {}, "fire"},
      {"inside a selection of several words", 10, {5, 16}, "the fire brigade"},
      {"the space just after the selection", 13, {9, 4}, " "},
      {"a word outside the selection", 22, {5, 8}, "now"},
      {"after the end with a selection", 25, {9, 4}, "fire"},
      {"after the end without a selection", 25, {}, std::nullopt},
      {"on a space", 4, {}, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranscriptTextSelection::keywordText(text, c.clicked, c.selection), c.expected) << c.what;
  }
}

TEST(TranscriptTextSelection, WordsAndParagraphs) {
  const QString text = "Hello, wide world\nsecond line";
  EXPECT_EQ(TranscriptTextSelection::wordAt(text, 2), (Range{0, 5}));
  // A comma is a range of its own, one character long.
  EXPECT_EQ(TranscriptTextSelection::wordAt(text, 5), (Range{5, 1}));
  EXPECT_EQ(TranscriptTextSelection::wordAt(text, 16), (Range{12, 5}));
  // The paragraph stops before the line break at 17, and the next one starts at 18.
  EXPECT_EQ(TranscriptTextSelection::paragraphAt(text, 8), (Range{0, 17}));
  EXPECT_EQ(TranscriptTextSelection::paragraphAt(text, 20), (Range{18, 11}));
}

TEST(TranscriptTextSelection, SurvivesOnlyWhileItsCharactersStayInPlace) {
  const QUuid row = QUuid::createUuid();
  // The constructor takes two positions, 6 up to 11 for "world". The selector's select() in the
  // tests below takes a start and a length instead.
  const TranscriptTextSelection selected(row, "hello world", 6, 11);
  EXPECT_EQ(selected.selectedText(), "world");
  struct Case {
    QString newText;
    bool survives;
  };
  // Only positions 6 up to 11 count: "jello world" still has "world" there, "hello words" has
  // other letters, "hello worl" is too short, and in "hi world" the word has moved to 3.
  for (const Case& c : {Case{"hello world", true}, Case{"hello world and more", true}, Case{"hello words", false},
                        Case{"jello world", true}, Case{"hello worl", false}, Case{"hi world", false}}) {
    EXPECT_EQ(selected.survives(c.newText), c.survives) << c.newText.toStdString();
  }
  EXPECT_FALSE(TranscriptTextSelection(row, "hello", 2, 2).survives("hello")) << "an empty selection is none";
}

// A pane on channel A (typing on) with rows of text, and the keyword sheets it asked for.
class TranscriptTextFixture : public ::testing::Test {
 protected:
  test::FakeTranscriptSource source;
  CommunicationChannel a = makeChannel("Alpha", true);
  LocalTranscriptWindowState window;
  // The pane holds pointers to source and window, so it is declared after them and destroyed
  // first.
  std::unique_ptr<TranscriptPane> pane;
  struct SheetCall {
    QString text;
    std::optional<QUuid> destination;
  };
  QList<SheetCall> sheets;

  void SetUp() override {
    SessionConfiguration config;
    config.setChannels({a});
    source.config = config;
    window.setSelection(a.id);
    pane = std::make_unique<TranscriptPane>(&source, &window);
    // The factory notes the request and returns a plain dialog, owned by the parent it is given,
    // which the pane then shows.
    pane->setKeywordSheetFactory([this](const QString& text, const std::optional<QUuid>& destination, QWidget* parent) {
      sheets << SheetCall{text, destination};
      return new QDialog(parent);
    });
    pane->resize(500, 400);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  // The clipboard belongs to the application, not the fixture, so text copied in one test would
  // otherwise still be there in the next.
  void TearDown() override { QGuiApplication::clipboard()->clear(); }

  TranscriptView* view() { return pane->transcriptView(); }
  TranscriptTextSelector* selector() { return view()->textSelector(); }
  QWidget* viewport() { return view()->list()->viewport(); }

  int addRow(const QString& text, bool inProgress = false) {
    appendEntry(source.realTranscript, a.id, text, inProgress);
    const int rows = static_cast<int>(source.realTranscript.entries().size());
    EXPECT_TRUE(test::waitUntil([&] { return view()->model()->rowCount() == rows; }));
    // Lays the new row out at once; without that, visualRect could give characterPoint an outdated
    // rectangle.
    static_cast<TranscriptListView*>(view()->list())->layoutScheduledRows();
    return rows - 1;
  }
  // The middle of character `index` of row `row` (or, with `between`, the place before it),
  // in viewport coordinates.
  QPoint characterPoint(int row, int index, bool between = false) {
    const QRect rect = view()->list()->visualRect(view()->model()->index(row));
    QTextLayout text;
    // Lays the text out again with the delegate's own function and the same width, font and
    // timestamp setting, since a difference could put the point on another character.
    const auto layout = TranscriptRowDelegate::layout(*view()->model()->rowAt(row), rect.width(), window.fontSize(),
                                                      window.fontName(), view()->delegate()->showTimestamps(), &text);
    const QTextLine line = text.lineForTextPosition(index);
    // cursorToX gives a character's left edge, so the mean of two neighbouring edges is its
    // middle. Clicks on a word aim at the middle, while drags start and end between characters,
    // such as at index 5 in front of "the".
    const double x = between ? line.cursorToX(index) : (line.cursorToX(index) + line.cursorToX(index + 1)) / 2;
    return (QPointF(rect.topLeft()) + layout.text.topLeft() + QPointF(x, line.y() + line.height() / 2)).toPoint();
  }
  void send(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // In a Qt mouse event, button is the one that changed, which is none for a move, and buttons
    // are those held afterwards, so a release is sent with NoButton for them.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(viewport(), &event);
  }
  void drag(const QPoint& from, const QPoint& to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  QStringList menuTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? "-" : action->text());
    return titles;
  }
  QAction* menuAction(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  // Pixels of the selection colour inside the row's rectangle, as drawn now.
  int highlightedPixels(int row) {
    const QRect rect = view()->list()->visualRect(view()->model()->index(row));
    const QImage image = viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb highlight = viewport()->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
    // Which of the two colours is painted depends on whether the window is active, so both count.
    const QRgb active = viewport()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (pixel == highlight || pixel == active) ++count;
      }
    }
    return count;
  }
};

TEST_F(TranscriptTextFixture, DraggingSelectsDrawsAndCopiesTheText) {
  const int row = addRow("call the fire brigade now");
  EXPECT_EQ(highlightedPixels(row), 0);
  drag(characterPoint(row, 5, true), characterPoint(row, 13, true));
  EXPECT_EQ(selector()->selectedText(), "the fire");
  EXPECT_GT(highlightedPixels(row), 50) << "the selection is drawn";

  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(view()->list(), &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "the fire");

  // Shift-click extends; a click on the text starts afresh; Escape clears.
  send(QEvent::MouseButtonPress, characterPoint(row, 19, true), Qt::LeftButton, Qt::ShiftModifier);
  send(QEvent::MouseButtonRelease, characterPoint(row, 19, true), Qt::NoButton, Qt::ShiftModifier);
  // The anchor stays at 5 from the drag, and only the end moves from 13 to 19.
  EXPECT_EQ(selector()->selectedText(), "the fire briga");
  send(QEvent::MouseButtonPress, characterPoint(row, 2), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, characterPoint(row, 2), Qt::NoButton);
  EXPECT_EQ(selector()->selectedText(), "");
  EXPECT_EQ(highlightedPixels(row), 0);
  selector()->select(view()->model()->rowAt(row)->id(), 0, 4);
  QTest::keyClick(view()->list(), Qt::Key_Escape);
  EXPECT_EQ(selector()->selectedText(), "");
}

TEST_F(TranscriptTextFixture, DoubleClickSelectsAWordAndTripleClickTheParagraph) {
  const int row = addRow("first part here\nsecond part");
  const QPoint onFirst = characterPoint(row, 7);
  send(QEvent::MouseButtonPress, onFirst, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onFirst, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, onFirst, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onFirst, Qt::NoButton);
  EXPECT_EQ(selector()->selectedText(), "part");
  // Qt sends a double-click event in place of the second press but has none for a third click, so
  // the triple click arrives as one more ordinary press at the same place.
  send(QEvent::MouseButtonPress, onFirst, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onFirst, Qt::NoButton);
  EXPECT_EQ(selector()->selectedText(), "first part here");
}

TEST_F(TranscriptTextFixture, ContextMenuOffersTheWordOrTheSelection) {
  const int row = addRow("call the fire brigade now");
  const QUuid rowID = view()->model()->rowAt(row)->id();

  std::unique_ptr<QMenu> menu(selector()->contextMenu(characterPoint(row, 10)));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menuTitles(menu.get()), (QStringList{"Create Keyword\u2026", "-", "Copy"}));
  EXPECT_TRUE(menuAction(menu.get(), "Create Keyword\u2026")->isEnabled());
  EXPECT_FALSE(menuAction(menu.get(), "Copy")->isEnabled()) << "nothing selected";
  EXPECT_EQ(menuAction(menu.get(), "Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
  menuAction(menu.get(), "Create Keyword\u2026")->trigger();
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0].text, "fire");
  EXPECT_EQ(sheets[0].destination, a.id) << "the row's channel";
  ASSERT_TRUE(pane->pendingKeywordRequest());
  EXPECT_EQ(pane->pendingKeywordRequest()->text, "fire");
  ASSERT_TRUE(pane->keywordSheet());
  EXPECT_TRUE(pane->keywordSheet()->isVisible());
  pane->keywordSheet()->reject();
  EXPECT_FALSE(pane->pendingKeywordRequest()) << "closing the sheet forgets the request";

  // Inside a selection of several words: the whole selection; on a word outside it: that word.
  selector()->select(rowID, 5, 16);
  menu.reset(selector()->contextMenu(characterPoint(row, 10)));
  menuAction(menu.get(), "Create Keyword\u2026")->trigger();
  EXPECT_EQ(sheets.last().text, "the fire brigade");
  EXPECT_TRUE(menuAction(menu.get(), "Copy")->isEnabled());
  // Index 23 is in "now". The sheet from the request before is still open here, and the new
  // request reaches the factory all the same.
  menu.reset(selector()->contextMenu(characterPoint(row, 23)));
  menuAction(menu.get(), "Create Keyword\u2026")->trigger();
  EXPECT_EQ(sheets.last().text, "now");
  EXPECT_EQ(selector()->selectedText(), "the fire brigade") << "the selection is left as it was";
  pane->keywordSheet()->reject();

  // Below the text: the selection, or nothing to offer without one.
  const QRect rect = view()->list()->visualRect(view()->model()->index(row));
  const QPoint belowText(rect.center().x(), rect.bottom() - 1);
  menu.reset(selector()->contextMenu(belowText));
  ASSERT_TRUE(menu);
  menuAction(menu.get(), "Create Keyword\u2026")->trigger();
  EXPECT_EQ(sheets.last().text, "the fire brigade");
  pane->keywordSheet()->reject();
  selector()->clearSelection();
  // Index 24 is the last letter, so 40 pixels further right is past the end of the text.
  menu.reset(selector()->contextMenu(characterPoint(row, 24) + QPoint(40, 0)));
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menuAction(menu.get(), "Create Keyword\u2026")->isEnabled()) << "after the end, nothing selected";

  // The menu key opens the selection's menu.
  selector()->select(rowID, 0, 4);
  // A keyboard event points at no character, so the menu has to come from the selection. It opens
  // without blocking, which lets the test find it as the active popup.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
  QApplication::sendEvent(view()->list(), &menuKey);
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(popup);
  EXPECT_EQ(menuTitles(popup), (QStringList{"Create Keyword\u2026", "-", "Copy"}));
  menuAction(popup, "Copy")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "call");
  popup->close();
}

TEST_F(TranscriptTextFixture, BlankSelectionOpensAnEmptySheet) {
  const int row = addRow("one  \n two");
  // Start 3 and length 3 take the two spaces and the line break. Trimming leaves nothing, yet the
  // sheet is still opened.
  selector()->select(view()->model()->rowAt(row)->id(), 3, 3);
  std::unique_ptr<QMenu> menu(selector()->contextMenu(characterPoint(row, 4)));
  menuAction(menu.get(), "Create Keyword\u2026")->trigger();
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0].text, "");
}

TEST_F(TranscriptTextFixture, RequestWithoutChannelGoesToTheSelectedItem) {
  pane->presentKeywordSheet(CreateKeywordRequest::make("  pump ", std::nullopt));
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_EQ(sheets[0].text, "pump");
  // With no channel in the request, the pane falls back to the window's selection, which SetUp
  // made channel a.
  EXPECT_EQ(sheets[0].destination, a.id);
}

TEST_F(TranscriptTextFixture, SelectionFollowsAGrowingLiveEntry) {
  const int row = addRow("hello world", true);
  auto entry = source.realTranscript.entries().last();
  selector()->select(view()->model()->rowAt(row)->id(), 0, 5);
  entry->setText("hello world and more");
  // The row reformats later than setText, and the selection follows the formatted text, so wait
  // for that first. Adding at the end leaves 0 up to 5 alone; the "j" further down changes
  // position 0 and drops the selection.
  ASSERT_TRUE(test::waitUntil([&] { return view()->model()->rowAt(row)->formattedText().text.endsWith("more"); }));
  EXPECT_EQ(selector()->selectedText(), "hello");
  entry->setText("jello world and more");
  ASSERT_TRUE(test::waitUntil([&] { return view()->model()->rowAt(row)->formattedText().text.startsWith("jello"); }));
  EXPECT_EQ(selector()->selectedText(), "") << "the selected characters changed";
}

}  // namespace
}  // namespace quorvel
