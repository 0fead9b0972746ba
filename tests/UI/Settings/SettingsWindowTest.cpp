/*
 * Runs the settings window and its General page as real widgets over the stores of a test fixture.
 * Clicks on the sidebar, the arrow buttons and the page controls change the view model or the
 * data, and the tests then read the title, the highlighted row and the page widget to see that the
 * window followed. The current page and the widget shown can differ: when the item a page names
 * doesn't exist, the window shows the page of its tab instead. Tests of the General page alone
 * build it directly, without the window.
 */
#include "UI/Settings/SettingsWindow.h"

#include "SettingsTestSupport.h"
#include "UI/Settings/ConfigurationPage.h"
#include "UI/Settings/GeneralSettingsPage.h"
#include "UI/Settings/OSCDestinationEditor.h"
#include "UI/Settings/OSCSettingsPage.h"
#include "UI/Helpers/WheelFocusGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

namespace quorvel::test {
namespace {

// A shown settings window over the fixture's stores. The window holds pointers to members of the
// base and its editor factory writes to keywordEditorsMade; since it is declared last, it is
// destroyed before all of them.
struct WindowFixture : SettingsFixture {
  QList<QUuid> keywordEditorsMade;
  std::unique_ptr<SettingsWindow> window;

  WindowFixture() {
    SettingsWindow::Context context;
    context.dataController = data.get();
    context.viewModel = &viewModel;
    context.appearance = &appearance;
    context.preferences = &preferences;
    context.services = services();
    // Stands in for the real keyword editor with a label that tests recognise by its object name.
    // The label has no parent when it is returned, so the receiver has to take it over.
    context.pages.keywordEditor = [this](const QUuid& id) {
      keywordEditorsMade.append(id);
      auto* label = new QLabel(QStringLiteral("editor"));
      label->setObjectName(QStringLiteral("keyword-editor"));
      return label;
    };
    window = std::make_unique<SettingsWindow>(std::move(context));
    window->show();
  }

  QStringList sidebarTitles() const {
    QStringList titles;
    for (int i = 0; i < window->sidebar()->count(); ++i) titles.append(window->sidebar()->item(i)->text());
    return titles;
  }
  // Needs a current row; with none highlighted, currentItem() is null and this would crash.
  QString highlighted() const { return window->sidebar()->currentItem()->text(); }
  // Sends a real mouse click, so the list's own selection handling runs. visualItemRect() is in
  // viewport coordinates, which is why the click goes to the viewport and not to the list. Rows
  // count from 0 in sidebar order.
  void clickTab(int row) {
    auto* list = window->sidebar();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  // Appends a keyword to the active configuration and returns its id. The stored keyword is a copy
  // with the same id, so the result can be used to open its editor.
  QUuid addKeyword(const QString& text) {
    Keyword keyword;
    keyword.text = text;
    data->modifyConfiguration([&](SessionConfiguration& c) {
      auto keywords = c.keywords();
      keywords.append(keyword);
      c.setKeywords(keywords);
    });
    return keyword.id;
  }
};

TEST(SettingsWindow, SidebarListsTheEightTabsAndOpensGeneral) {
  WindowFixture f;
  EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Settings"));
  EXPECT_EQ(f.sidebarTitles(),
            (QStringList{QStringLiteral("General"), QStringLiteral("Keywords"), QStringLiteral("Automation"),
                         QStringLiteral("OSC"), QStringLiteral("Sharing"), QStringLiteral("Application API"),
                         QStringLiteral("Access"), QStringLiteral("Updates")}));
  EXPECT_EQ(f.highlighted(), QStringLiteral("General"));
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("General"));
  // The cast gives null for any other widget class, so this checks which page is shown and not
  // just that there is one.
  EXPECT_NE(qobject_cast<GeneralSettingsPage*>(f.window->currentPageWidget()), nullptr);
  EXPECT_FALSE(f.window->backButton()->isEnabled());
  EXPECT_FALSE(f.window->forwardButton()->isEnabled());
  EXPECT_GE(f.window->minimumWidth(), 700);
  EXPECT_GE(f.window->minimumHeight(), 500);
}

TEST(SettingsWindow, ChoosingATabRecordsHistoryAndTheButtonsFollow) {
  WindowFixture f;
  // Row 5 is Application API, counting from General at 0.
  f.clickTab(5);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Application API"));
  EXPECT_TRUE(f.window->backButton()->isEnabled());
  EXPECT_FALSE(f.window->forwardButton()->isEnabled());
  f.window->backButton()->click();
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("General"));
  EXPECT_EQ(f.highlighted(), QStringLiteral("General"));
  EXPECT_FALSE(f.window->backButton()->isEnabled());
  EXPECT_TRUE(f.window->forwardButton()->isEnabled());
  f.window->forwardButton()->click();
  EXPECT_EQ(f.highlighted(), QStringLiteral("Application API"));
}

TEST(SettingsWindow, KeywordEditorKeepsKeywordsHighlightedAndClickingKeywordsKeepsIt) {
  WindowFixture f;
  const QUuid id = f.addKeyword(QStringLiteral("mayday"));
  f.viewModel.setCurrentPage(SettingsPage::keywordPage(id));
  EXPECT_EQ(f.window->currentPageWidget()->objectName(), QStringLiteral("keyword-editor"));
  EXPECT_EQ(f.highlighted(), QStringLiteral("Keywords"));
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Edit Keyword"));
  EXPECT_TRUE(f.window->pageTitle()->isVisibleTo(f.window.get()));
  // Row 1 is Keywords, which is already highlighted because the editor belongs to that tab. The
  // click must not throw the user out of the editor.
  f.clickTab(1);
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::keywordPage(id));
  EXPECT_EQ(f.window->currentPageWidget()->objectName(), QStringLiteral("keyword-editor"));
  f.clickTab(3);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("OSC"));
  // Leaving through the sidebar records the editor itself, so going back would return to this
  // keyword and not to the list.
  EXPECT_EQ(f.viewModel.backHistory().last().page, SettingsPage::keywordPage(id));
}

TEST(SettingsWindow, ADeletedKeywordShowsTheKeywordsPageWhileThePageStaysCurrent) {
  WindowFixture f;
  const QUuid id = f.addKeyword(QStringLiteral("mayday"));
  f.viewModel.setCurrentPage(SettingsPage::keywordPage(id));
  const int historyBefore = f.viewModel.backHistory().size();
  // Removes the keyword while its editor is open. The window has to react to the data change
  // alone, as nobody navigates.
  f.data->modifyConfiguration([](SessionConfiguration& c) { c.setKeywords({}); });
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Keywords"));
  // Only the display falls back. The current page still names the deleted keyword and no history
  // entry is added.
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::keywordPage(id));
  EXPECT_EQ(f.viewModel.backHistory().size(), historyBefore);
  EXPECT_EQ(f.highlighted(), QStringLiteral("Keywords"));
}

TEST(SettingsWindow, AnAutomationThatDoesNotExistShowsTheAutomationPage) {
  WindowFixture f;
  // A fresh id matches no automation, so the window can't build an editor and falls back from the
  // start.
  f.viewModel.setCurrentPage(SettingsPage::automationPage(QUuid::createUuid()));
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Automation"));
  EXPECT_EQ(f.highlighted(), QStringLiteral("Automation"));
}

TEST(SettingsWindow, TheConfigurationRowOpensTheConfigurationsPage) {
  WindowFixture f;
  auto* general = qobject_cast<GeneralSettingsPage*>(f.window->currentPageWidget());
  ASSERT_NE(general, nullptr);
  general->configurationRow()->click();
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Configurations"));
  EXPECT_NE(qobject_cast<ConfigurationPage*>(f.window->currentPageWidget()), nullptr);
  // The configurations page has no sidebar row of its own and counts as part of General.
  EXPECT_EQ(f.highlighted(), QStringLiteral("General"));
  EXPECT_TRUE(f.window->backButton()->isEnabled());
}

// Scrolling a settings page with the wheel never changes a value on it: an unfocused menu
// keeps its choice and the page scrolls instead; a focused one takes the wheel.
TEST(SettingsWindow, TheWheelOverAnUnfocusedMenuScrollsThePageAndChangesNothing) {
  WheelFocusGuard::install();  // as the application does at launch
  WindowFixture f;
  // This is below the window's minimum size, which Qt enforces, so the window becomes as small as
  // it can. The page has to overflow there, or there would be nothing to scroll.
  f.window->resize(640, 220);
  // A widget has keyboard focus only inside the active window, so the hasFocus() check below
  // depends on this. Processing events lets the new size and the activation take effect before the
  // scroll range is read.
  QApplication::setActiveWindow(f.window.get());
  QCoreApplication::processEvents();
  auto* page = f.window->findChild<GeneralSettingsPage*>();
  ASSERT_NE(page, nullptr);
  auto* menu = page->appearanceMenu();
  auto* scroll = f.window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page must be taller than the window";
  scroll->verticalScrollBar()->setValue(0);
  const int before = menu->currentIndex();
  // Sends one wheel notch downwards (-120) to the middle of the menu. Going through sendEvent, it
  // passes application event filters and can travel on to parent widgets when the menu doesn't
  // accept it.
  auto wheel = [menu] {
    const QPointF local(menu->width() / 2.0, menu->height() / 2.0);
    QWheelEvent event(local, menu->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(menu, &event);
  };
  wheel();
  EXPECT_EQ(menu->currentIndex(), before);
  EXPECT_EQ(f.appearance.appearance(), Appearance::system);
  // The position was set to 0 before, so any value above it shows that the page took the wheel.
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

  menu->setFocus();
  ASSERT_TRUE(menu->hasFocus());
  // The same event again; only the focus differs, and now the menu moves off its first choice.
  wheel();
  EXPECT_NE(menu->currentIndex(), before);
}

TEST(GeneralSettingsPage, ShowsTheActiveConfigurationAndItsStoredPreferences) {
  SettingsFixture f;
  // The page works on references to the fixture's stores, so the fixture is declared first and
  // outlives it.
  GeneralSettingsPage page(*f.data, f.viewModel, f.appearance, f.preferences, f.services());
  EXPECT_EQ(page.fontMenu()->currentText(), QStringLiteral("Default"));
  EXPECT_TRUE(page.timestampsToggle()->isChecked());
  EXPECT_EQ(page.appearanceMenu()->currentText(), QStringLiteral("System"));
  // The name looks like markup. With plain text format the label shows the tags as typed;
  // automatic detection would turn them into italics.
  f.data->modifyConfiguration([](SessionConfiguration& c) { c.setName(QStringLiteral("<i>Night</i>")); });
  EXPECT_EQ(page.configurationName()->text(), QStringLiteral("<i>Night</i>"));
  EXPECT_EQ(page.configurationName()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(page.versionLine()->text().startsWith(QStringLiteral("Quorvel ")));
}

TEST(GeneralSettingsPage, ControlsWriteTheirSettings) {
  SettingsFixture f;
  GeneralSettingsPage page(*f.data, f.viewModel, f.appearance, f.preferences, f.services());
  page.show();
  auto* font = page.fontMenu();
  // Row 0 is Default and the font families follow. The rows below are fixed numbers, so this stops
  // the test if the fixture's list changes.
  ASSERT_EQ(font->findText(QStringLiteral("Mono Family")), 3);
  font->setCurrentIndex(3);
  // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the test
  // sends it itself.
  emit font->activated(3);
  EXPECT_EQ(f.preferences.stringValue(QStringLiteral("transcriptFont")), QStringLiteral("Mono Family"));
  font->setCurrentIndex(0);
  emit font->activated(0);
  // Choosing Default removes the stored key and doesn't store the word.
  EXPECT_FALSE(f.preferences.contains(QStringLiteral("transcriptFont")));

  page.timestampsToggle()->click();
  // The fallback is true, so false can only come from a stored value.
  EXPECT_FALSE(f.preferences.boolValue(QStringLiteral("showTimestamps"), true));

  page.appearanceMenu()->setCurrentIndex(1);
  emit page.appearanceMenu()->activated(1);
  EXPECT_EQ(f.appearance.appearance(), Appearance::dark);
  // back() on an empty list is undefined, so the list is checked first.
  ASSERT_FALSE(f.applied.empty());
  EXPECT_EQ(f.applied.back(), Appearance::dark);
}

TEST(GeneralSettingsPage, AFontNoLongerInstalledMatchesNoRow) {
  SettingsFixture f;
  f.preferences.setString(QStringLiteral("transcriptFont"), QStringLiteral("Gone Family"));
  GeneralSettingsPage page(*f.data, f.viewModel, f.appearance, f.preferences, f.services());
  // With -1 no row is selected: the missing font isn't passed off as Default.
  EXPECT_EQ(page.fontMenu()->currentIndex(), -1);
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST(SettingsWindow, AnAddedDestinationOpensInItsEditorAndDeletingItReturnsToTheOscPage) {
  WindowFixture f;
  f.clickTab(3);
  auto* osc = qobject_cast<OSCSettingsPage*>(f.window->currentPageWidget());
  ASSERT_NE(osc, nullptr);
  // Adding creates the destination and opens its editor in one step; the window's page widget has
  // already changed when click() returns.
  osc->addButton()->click();
  auto* editor = qobject_cast<OSCDestinationEditor*>(f.window->currentPageWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Untitled Destination"));
  EXPECT_EQ(f.highlighted(), QStringLiteral("OSC"));
  editor->deleteButton()->click();
  // click() has returned while the question is still open, so it doesn't block and its buttons can
  // be pressed from here.
  ASSERT_NE(editor->deleteQuestion(), nullptr);
  for (QAbstractButton* button : editor->deleteQuestion()->buttons()) {
    if (button->text() == QStringLiteral("Delete")) button->click();
  }
  EXPECT_TRUE(f.data->oscDestinations().isEmpty());
  // Nobody navigates after the deletion. The destination is gone, so the window itself goes back
  // to the list page.
  EXPECT_NE(qobject_cast<OSCSettingsPage*>(f.window->currentPageWidget()), nullptr);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("OSC"));
}

}  // namespace
}  // namespace quorvel::test
