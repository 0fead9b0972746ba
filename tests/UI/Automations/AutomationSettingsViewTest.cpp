/*
 * Tests the automation list page by itself, without the settings window: its layout, adding,
 * duplicating, deleting, reordering and the text of its rows. A test usually stores automations,
 * opens the page, acts on its widgets and then compares the stored names with the shown ones. With
 * no window to change pages, opening an editor is checked through the current page of the view
 * model.
 */
#include "UI/Automations/AutomationSettingsView.h"

#include "AutomationPagesTestSupport.h"
#include "UI/Automations/ActionRowView.h"
#include "UI/Automations/AutomationSettingsPages.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

struct ListFixture : AutomationPagesFixture {
  std::unique_ptr<AutomationSettingsView> page;

  void open() {
    AutomationSettingsPages::Context context{data.get(), manager.get(), &viewModel, nullptr, nullptr};
    // The fixture owns the page, which is built by the same factory class the settings window
    // uses. The cast relies on makeListPage() returning an AutomationSettingsView.
    page.reset(static_cast<AutomationSettingsView*>(AutomationSettingsPages::makeListPage(context)));
    page->show();
  }
  // The order in the configuration. Compare it with shownNames() to see whether page and store
  // agree.
  QStringList names() const {
    QStringList list;
    for (const auto& automation : automations()) list << automation.name;
    return list;
  }
  // Reads the text as displayed, so a name that was cut comes back with its "…". Use it with short
  // names only.
  QStringList shownNames() const {
    QStringList list;
    for (auto* row : page->rows()) list << row->nameLabel()->text();
    return list;
  }
  // Makes new ids on each call. A test that has to keep identities changes the result of
  // automations() and stores that, as the duplicate test does.
  void useNames(const QStringList& names) {
    std::vector<Automation> list;
    for (const auto& name : names) list.push_back(namedAutomation(name));
    setAutomations(list);
  }
};

TEST(AutomationList, EmptyListShowsTheAddButtonAndTheEmptyText) {
  ListFixture f;
  f.open();
  EXPECT_EQ(f.page->addButton()->text(), QStringLiteral("Add Automation"));
  EXPECT_EQ(f.page->addButton()->toolTip(), QStringLiteral("Create a new automation"));
  EXPECT_TRUE(f.page->emptyText()->isVisible());
  EXPECT_EQ(f.page->emptyText()->text(), QStringLiteral("No Automations Configured"));
  EXPECT_FALSE(f.page->list()->isVisible());
}

// The button stays at the top of its section and the list follows it directly, however many
// rows there are and however tall the page is.
TEST(AutomationList, TheButtonAndTheListStandAtTheTopWhateverTheCount) {
  // Both values outlive the loop: the first pass that can measure one sets it, and later passes
  // must match it. The button's top comes from count 0, the gap from count 1, since an empty list
  // shows the text instead.
  std::optional<int> buttonTop;
  std::optional<int> gap;
  for (int count : {0, 1, 2, 5}) {
    SCOPED_TRACE(count);
    // A new fixture for each count, so no layout is carried over from the pass before.
    ListFixture f;
    QStringList names;
    for (int i = 0; i < count; ++i) names << QStringLiteral("Alarm %1").arg(i);
    f.useNames(names);
    f.open();
    f.page->resize(420, 700);
    // Positions are reliable only once the window is exposed and the pending layout events have
    // run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.page.get()));
    QCoreApplication::processEvents();
    QWidget* button = f.page->addButton();
    // Mapped to page coordinates, because the button and the content below may have different
    // parents.
    const int top = button->mapTo(f.page.get(), QPoint()).y();
    if (!buttonTop) buttonTop = top;
    EXPECT_EQ(top, *buttonTop) << "the button moves with the number of rows";
    QWidget* content = count == 0 ? static_cast<QWidget*>(f.page->emptyText()) : f.page->list();
    const QRect shown(content->mapTo(f.page.get(), QPoint()), content->size());
    // With a button at 60 that is 30 high and content starting at 96, this gives 96 - 90 = 6,
    // inside the allowed 0 to 12. A negative value would mean that they overlap.
    const int below = shown.top() - (top + button->height());
    EXPECT_GE(below, 0);
    EXPECT_LE(below, 12) << "a gap between the button and what it adds to";
    if (count == 0) continue;
    if (!gap) gap = below;
    EXPECT_EQ(below, *gap);
    // The section ends with the list.
    QWidget* section = f.page->list()->parentWidget();
    // This is one past the section's last pixel, while QRect::bottom() is the last pixel itself. A
    // list from 100 with height 200 has bottom 299, so a section ending at 310 gives 11 for a
    // margin of 10.
    const int sectionBottom = section->mapTo(f.page.get(), QPoint()).y() + section->height();
    EXPECT_LE(sectionBottom - shown.bottom(), 16);
  }
}

TEST(AutomationList, AddingAppendsOnTheFirstItemAndOpensTheEditor) {
  for (bool withItems : {false, true}) {
    ListFixture f;
    const auto group = groupNamed(QStringLiteral("Crew"));
    // The group comes first on purpose of the check below: the new trigger takes the first item
    // even when that is not a channel. Without items it has no channel id at all.
    if (withItems) f.setItems({group, channelNamed(QStringLiteral("Bridge"))});
    f.useNames({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    f.open();
    f.page->addButton()->click();
    const auto list = f.automations();
    ASSERT_EQ(list.size(), 4u);
    const Automation& added = list.back();
    EXPECT_EQ(added.name, QStringLiteral("Automation Name"));
    EXPECT_TRUE(added.enable);
    ASSERT_NE(added.trigger.message(), nullptr);
    EXPECT_EQ(added.trigger.message()->channelID, withItems ? std::optional(group.id) : std::nullopt);
    EXPECT_TRUE(added.trigger.message()->keywords.isEmpty());
    ASSERT_EQ(added.actions.size(), 1u);
    EXPECT_NE(std::get_if<FlashWindowPayload>(&added.actions[0].action.value), nullptr);
    // The page carries the id, so this shows that the editor belongs to the new automation and not
    // to one of the three others.
    EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::automationPage(added.id));
    EXPECT_EQ(f.viewModel.backHistory().size(), 1);
  }
}

TEST(AutomationList, DuplicateInsertsTheCopyBeforeTheOriginalAndKeepsItsSettings) {
  ListFixture f;
  f.useNames({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
  // Reads the list back to change one entry while keeping the ids. The copy has to carry these
  // values over; one made from defaults would come out enabled.
  auto list = f.automations();
  list[2].executionPolicy = AutomationExecutionPolicy::ignoreIfRunning;
  list[2].enable = false;
  f.setAutomations(list);
  f.open();
  // The caller owns the menu. Row 2 is the automation named "3".
  std::unique_ptr<QMenu> menu(f.page->makeRowMenu(2));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Duplicate"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Delete"));
  menu->actions()[0]->trigger();

  const auto after = f.automations();
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(f.names(), (QStringList{"1", "2", "3", "3", "4", "5"}));
  // The names alone cannot tell copy from original, as both are "3". The ids show that the copy
  // took index 2 and pushed the original to 3.
  EXPECT_NE(after[2].id, list[2].id);
  EXPECT_EQ(after[3].id, list[2].id);
  EXPECT_EQ(after[2].trigger, after[3].trigger);
  EXPECT_FALSE(after[2].enable);
  EXPECT_EQ(after[2].executionPolicy, AutomationExecutionPolicy::ignoreIfRunning);
  EXPECT_EQ(f.shownNames(), f.names());
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::forTab(SettingsTab::general));  // no navigation
}

TEST(AutomationList, DeletingRemovesExactlyThatAutomationAndTheLastLeavesTheEmptyText) {
  ListFixture f;
  f.useNames({QStringLiteral("A"), QStringLiteral("B")});
  f.open();
  std::unique_ptr<QMenu> menu(f.page->makeRowMenu(0));
  menu->actions()[1]->trigger();
  EXPECT_EQ(f.names(), QStringList{QStringLiteral("B")});
  EXPECT_EQ(f.shownNames(), QStringList{QStringLiteral("B")});

  // The list's own delete command works on the selected row.
  f.page->list()->setCurrentRow(0);
  // "B" moved up to row 0 when "A" was deleted. The key press needs both a current row and the
  // focus.
  f.page->list()->setFocus();
  QTest::keyClick(f.page->list(), Qt::Key_Delete);
  EXPECT_TRUE(f.automations().empty());
  EXPECT_TRUE(f.page->emptyText()->isVisible());
  EXPECT_FALSE(f.page->list()->isVisible());
}

TEST(AutomationList, DraggingTheLastRowToTheTopMakesItFirst) {
  ListFixture f;
  f.useNames({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  f.open();
  // What a drop inside the list does to its rows.
  ASSERT_TRUE(f.page->list()->model()->moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
  // The store may follow the move of the rows later, so the new order is awaited.
  ASSERT_TRUE(waitUntil([&] { return f.names() == QStringList({"C", "A", "B"}); }));
  EXPECT_EQ(f.shownNames(), (QStringList{"C", "A", "B"}));

  // From C, A, B, row 0 goes to gap 3, the end of the three rows. Once "C" is taken out that gap
  // is index 2, which gives A, B, C.
  f.page->moveAutomations({0}, 3);  // destination counted before the move
  EXPECT_EQ(f.names(), (QStringList{"A", "B", "C"}));
}

TEST(AutomationList, ClickingARowOpensItsEditor) {
  ListFixture f;
  f.useNames({QStringLiteral("A"), QStringLiteral("B")});
  f.open();
  auto* list = f.page->list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).topLeft() + QPoint(4, 4));
  // Row 1 has to lead to the stored automation at index 1, matched by its id.
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::automationPage(f.automations()[1].id));
}

// A name longer than the list is wide is cut with "…" inside its row and said whole in the
// tooltip; a short one is shown whole. No row is wider than the list.
TEST(AutomationList, ALongNameIsCutInsideItsRowAndSaidWholeInItsTooltip) {
  ListFixture f;
  // Sixteen characters repeated 13 times make 208, cut to 200. The text then ends in "Front do"
  // and not in a space.
  const QString longName = QStringLiteral("Front door bell ").repeated(13).left(200);
  f.useNames({QStringLiteral("Alarm"), longName});
  f.open();
  f.page->resize(560, 400);
  QCoreApplication::processEvents();
  const auto rows = f.page->rows();
  ASSERT_EQ(rows.size(), 2);
  // The viewport leaves out the frame and any scroll bar, so a row that fits here needs no
  // sideways scrolling.
  for (auto* row : rows) EXPECT_LE(row->width(), f.page->list()->viewport()->width());
  auto* whole = qobject_cast<ElidedLabel*>(rows[0]->nameLabel());
  auto* cut = qobject_cast<ElidedLabel*>(rows[1]->nameLabel());
  ASSERT_TRUE(whole && cut);
  EXPECT_EQ(whole->text(), QStringLiteral("Alarm"));
  EXPECT_TRUE(whole->toolTip().isEmpty());
  EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
  // The "…" alone does not prove that the text fits, so its width is measured in the label's own
  // font.
  EXPECT_LE(cut->fontMetrics().horizontalAdvance(cut->text()), cut->contentsRect().width());
  EXPECT_EQ(cut->toolTip(), longName);
}

TEST(AutomationRow, ShowsSummariesFollowsRenamesAndItsSwitchEnables) {
  ListFixture f;
  auto bridge = channelNamed(QStringLiteral("Bridge"));
  f.setItems({bridge});
  Automation automation = namedAutomation(QStringLiteral("Alarm"));
  // Starts disabled to check the dimmed colors: secondary for the name and tertiary for the
  // summary. Enabling raises each by one step, to primary and secondary.
  automation.enable = false;
  automation.trigger = {MessageFilter{bridge.id, {QStringLiteral("fire")}, false}};
  automation.actions = {};
  f.setAutomations({automation});
  f.open();
  ActionRowView* row = f.page->rows().value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->nameLabel()->text(), QStringLiteral("Alarm"));
  EXPECT_EQ(row->triggerSummary()->fullText(), QStringLiteral("Message received on Bridge with keywords \"fire\""));
  EXPECT_EQ(row->actionsSummary()->fullText(), QString());
  EXPECT_FALSE(row->enableSwitch()->isChecked());
  const QPalette palette = row->palette();
  EXPECT_EQ(row->nameLabel()->palette().color(QPalette::WindowText),
            ActionRowView::color(palette, ActionRowView::Emphasis::secondary));
  EXPECT_EQ(row->triggerSummary()->palette().color(QPalette::WindowText),
            ActionRowView::color(palette, ActionRowView::Emphasis::tertiary));

  bridge.name = QStringLiteral("Main Bridge");
  // The trigger holds only the channel's id, so the row has to look the name up again after a
  // rename.
  f.setItems({bridge});
  // Fetched again because a configuration change may rebuild the rows and leave the old pointer
  // dangling.
  row = f.page->rows().value(0);
  EXPECT_EQ(row->triggerSummary()->fullText(), QStringLiteral("Message received on Main Bridge with keywords \"fire\""));

  row->enableSwitch()->click();
  EXPECT_TRUE(f.automations()[0].enable);
  row = f.page->rows().value(0);
  EXPECT_EQ(row->nameLabel()->palette().color(QPalette::WindowText),
            ActionRowView::color(palette, ActionRowView::Emphasis::primary));
  EXPECT_EQ(row->triggerSummary()->palette().color(QPalette::WindowText),
            ActionRowView::color(palette, ActionRowView::Emphasis::secondary));
}

}  // namespace
}  // namespace quorvel::test
