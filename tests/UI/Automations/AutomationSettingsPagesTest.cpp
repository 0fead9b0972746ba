/*
 * Drives the complete settings window with the automation pages installed and checks the way from
 * the list to the editor and back. Clicks and keys go to the real widgets, and casting the current
 * page to the expected type shows which page is open. Results are checked both in the stored
 * configuration and in the widgets. Page pointers are fetched again after each navigation, because
 * the window may have replaced the page.
 */
#include "UI/Automations/AutomationSettingsPages.h"

#include "AutomationPagesTestSupport.h"
#include "UI/Automations/ActionRowView.h"
#include "UI/Automations/AutomationDetailsView.h"
#include "UI/Automations/AutomationSettingsView.h"
#include "UI/Settings/SettingsWindow.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// The window is a member of the derived fixture, so it is destroyed before the base destructor
// resets the manager its pages use.
struct WindowFixture : AutomationPagesFixture {
  std::unique_ptr<SettingsWindow> window;
  int updatesPagesMade = 0;

  WindowFixture() {
    SettingsWindow::Context context;
    context.dataController = data.get();
    context.viewModel = &viewModel;
    context.appearance = &appearance;
    context.preferences = &preferences;
    context.services = services();
    // Another tab page the application already provides stays in place.
    context.pages.tabPage = [this](SettingsTab tab) -> QWidget* {
      if (tab != SettingsTab::updates) return nullptr;
      // Counted so that a test can show the updates page still comes from this function once
      // install() has added its own pages.
      ++updatesPagesMade;
      return new QLabel(QStringLiteral("updates"));
    };
    // Has to come after tabPage is set, which it must preserve, and before the context is moved
    // into the window.
    AutomationSettingsPages::install(context.pages, {data.get(), manager.get(), &viewModel, nullptr, midi});
    window = std::make_unique<SettingsWindow>(std::move(context));
    window->show();
  }
  void clickTab(SettingsTab tab) {
    // The row is the tab's index in kSettingsSidebarTabs, so the sidebar has to list its items in
    // that same order.
    const int row = int(std::find(kSettingsSidebarTabs.begin(), kSettingsSidebarTabs.end(), tab) - kSettingsSidebarTabs.begin());
    auto* list = window->sidebar();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
};

TEST(AutomationSettingsPages, TheAutomationTabListsAutomationsAndARowOpensItsEditor) {
  WindowFixture f;
  Automation alarm = namedAutomation(QStringLiteral("Alarm"));
  f.setAutomations({namedAutomation(QStringLiteral("Cue")), alarm});
  f.clickTab(SettingsTab::automation);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Automation"));
  auto* list = qobject_cast<AutomationSettingsView*>(f.window->currentPageWidget());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows().size(), 2);
  EXPECT_EQ(list->rows()[1]->nameLabel()->text(), QStringLiteral("Alarm"));

  auto* rows = list->list();
  // The point lies near the row's corner because the row holds widgets of its own, such as the
  // enable switch, which could take the click.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(1)).topLeft() + QPoint(4, 4));
  auto* editor = qobject_cast<AutomationDetailsView*>(f.window->currentPageWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Alarm"));
  EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Alarm"));

  // Edits reach the configuration and the list shows them after going back.
  editor->nameField()->setFocus();
  // The keys go in at the cursor, which has to stand behind "Alarm" for the result to be "Alarm
  // Bell".
  QTest::keyClicks(editor->nameField(), QStringLiteral(" Bell"));
  EXPECT_EQ(f.automations()[1].name, QStringLiteral("Alarm Bell"));
  EXPECT_EQ(f.window->currentPageWidget(), editor);  // still the same page: typing keeps its focus
  f.window->backButton()->click();
  list = qobject_cast<AutomationSettingsView*>(f.window->currentPageWidget());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows()[1]->nameLabel()->text(), QStringLiteral("Alarm Bell"));

  f.clickTab(SettingsTab::updates);
  EXPECT_EQ(f.updatesPagesMade, 1);
}

TEST(AutomationSettingsPages, AddingOpensTheNewAutomationAndDeletingReturnsToTheList) {
  WindowFixture f;
  f.clickTab(SettingsTab::automation);
  auto* list = qobject_cast<AutomationSettingsView*>(f.window->currentPageWidget());
  ASSERT_NE(list, nullptr);
  // One click has to do two things: store a new automation and open its editor.
  list->addButton()->click();
  auto* editor = qobject_cast<AutomationDetailsView*>(f.window->currentPageWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Automation Name"));

  editor->deleteButton()->click();
  EXPECT_TRUE(f.automations().empty());
  list = qobject_cast<AutomationSettingsView*>(f.window->currentPageWidget());
  ASSERT_NE(list, nullptr);
  // isVisible() is true only when the parents are shown too, which is why the fixture shows the
  // window.
  EXPECT_TRUE(list->emptyText()->isVisible());
}

// An automation imported without an identifier gets one identity: its row opens an editor that
// shows it, and Delete removes it.
TEST(AutomationSettingsPages, AnAutomationImportedWithoutAnIdOpensInItsEditorAndDeletes) {
  WindowFixture f;
  QVAutomation stored = makeAutomationMessage(namedAutomation(QStringLiteral("Door")));
  // Only the identifier is removed from an otherwise complete message, so the import meets just
  // this one gap.
  stored.clear_identifier();
  QVConfiguration imported;
  imported.set_name("Imported");
  *imported.add_automations() = stored;
  f.data->importConfiguration(imported);
  // The import may take effect later, so its result is awaited. The assertion also protects the
  // [0] below.
  ASSERT_TRUE(waitUntil([&] { return f.automations().size() == 1; }));
  // An id made up during conversion would differ between this reading and the next, and the id a
  // row passes on would then match no stored automation.
  const QUuid id = f.automations()[0].id;
  EXPECT_EQ(f.automations()[0].id, id);  // the same at every reading

  f.clickTab(SettingsTab::automation);
  auto* list = qobject_cast<AutomationSettingsView*>(f.window->currentPageWidget());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows().size(), 1);
  auto* rows = list->list();
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).topLeft() + QPoint(4, 4));
  auto* editor = qobject_cast<AutomationDetailsView*>(f.window->currentPageWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Door"));
  // Empties the list only if the id the editor was opened with is still the stored one.
  editor->deleteButton()->click();
  EXPECT_TRUE(f.automations().empty());
}

}  // namespace
}  // namespace quorvel::test
