/*
 * Checks the navigation state behind the settings window without building any widget. The history
 * tests drive a SettingsViewModel through setCurrentPage, navigate, goBack and goForward and then
 * read the current page and the two history lists; signal spies count how often it announces a
 * change. A history entry pairs a page with a navigation path depth, and both lists run from
 * oldest to newest, so the next step is taken from the end. The final test leaves the model aside
 * and checks the page values, their hashes and their tabs.
 */
#include "UI/Settings/SettingsViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Builds an expected history entry. The depth counts in the comparison, and 0 fits the tests that
// never change the path.
SettingsNavigationState state(SettingsPage page, int count = 0) { return {page, count}; }

TEST(SettingsViewModel, StartsOnGeneralWithNoHistory) {
  SettingsViewModel model;
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::general));
  EXPECT_TRUE(model.backHistory().isEmpty());
  EXPECT_TRUE(model.forwardHistory().isEmpty());
  EXPECT_FALSE(model.isNavigating());
}

TEST(SettingsViewModel, BackAndForwardWorkLikeABrowser) {
  SettingsViewModel model;
  const QUuid k = QUuid::createUuid();
  const auto general = SettingsPage::forTab(SettingsTab::general);
  const auto keywords = SettingsPage::forTab(SettingsTab::keywords);
  model.setCurrentPage(keywords);
  model.setCurrentPage(SettingsPage::keywordPage(k));
  // Only pages that were left are recorded; the keyword page is current and so is missing here.
  EXPECT_EQ(model.backHistory(), (QList{state(general), state(keywords)}));

  model.goBack();
  EXPECT_EQ(model.currentPage(), keywords);
  EXPECT_EQ(model.backHistory(), (QList{state(general)}));
  EXPECT_EQ(model.forwardHistory(), (QList{state(SettingsPage::keywordPage(k))}));

  model.goBack();
  EXPECT_EQ(model.currentPage(), general);
  EXPECT_TRUE(model.backHistory().isEmpty());
  // The page left last stands at the end, so going forward takes Keywords first and the keyword
  // page after it.
  EXPECT_EQ(model.forwardHistory(), (QList{state(SettingsPage::keywordPage(k)), state(keywords)}));

  model.goForward();
  EXPECT_EQ(model.currentPage(), keywords);
  EXPECT_EQ(model.backHistory(), (QList{state(general)}));
  EXPECT_EQ(model.forwardHistory(), (QList{state(SettingsPage::keywordPage(k))}));

  // A newly chosen page records Keywords behind it and drops what lay ahead, here the keyword
  // page.
  model.setCurrentPage(SettingsPage::forTab(SettingsTab::osc));
  EXPECT_EQ(model.backHistory(), (QList{state(general), state(keywords)}));
  EXPECT_TRUE(model.forwardHistory().isEmpty());
  EXPECT_FALSE(model.isNavigating());
}

TEST(SettingsViewModel, WritingTheCurrentPageChangesNothing) {
  SettingsViewModel model;
  QSignalSpy pageSpy(&model, &SettingsViewModel::currentPageChanged);
  QSignalSpy backSpy(&model, &SettingsViewModel::backHistoryChanged);
  model.setCurrentPage(SettingsPage::forTab(SettingsTab::general));
  EXPECT_EQ(pageSpy.count(), 0);
  EXPECT_EQ(backSpy.count(), 0);
  EXPECT_TRUE(model.backHistory().isEmpty());
}

TEST(SettingsViewModel, NavigateStartsAFreshHistoryEvenOnTheSamePage) {
  SettingsViewModel model;
  model.setCurrentPage(SettingsPage::forTab(SettingsTab::osc));
  model.setCurrentPage(SettingsPage::forTab(SettingsTab::sharing));
  // Leaves OSC current with General behind and Sharing ahead, so both lists have something for
  // navigate to clear.
  model.goBack();
  ASSERT_FALSE(model.backHistory().isEmpty());
  ASSERT_FALSE(model.forwardHistory().isEmpty());
  // The target is already the current page. setCurrentPage would do nothing here, but navigate
  // still has to empty both lists.
  model.navigate(SettingsTab::osc);
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::osc));
  EXPECT_TRUE(model.backHistory().isEmpty());
  EXPECT_TRUE(model.forwardHistory().isEmpty());

  model.navigate(SettingsPage::configurationPage());
  EXPECT_EQ(model.currentPage(), SettingsPage::configurationPage());
  EXPECT_TRUE(model.backHistory().isEmpty());
}

TEST(SettingsViewModel, EmptyHistoriesMakeBackAndForwardDoNothing) {
  SettingsViewModel model;
  QSignalSpy pageSpy(&model, &SettingsViewModel::currentPageChanged);
  model.goBack();
  model.goForward();
  EXPECT_EQ(pageSpy.count(), 0);
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::general));
}

TEST(SettingsViewModel, HistoryKeepsTheNewestFiftyStates) {
  SettingsViewModel model;
  QList<QUuid> ids;
  // Each write records the page being left: first General, then ids[0] to ids[49], 51 states in
  // all, while ids[50] stays current.
  for (int i = 0; i < 51; ++i) {
    ids.append(QUuid::createUuid());
    model.setCurrentPage(SettingsPage::keywordPage(ids.last()));
  }
  ASSERT_EQ(model.backHistory().size(), SettingsViewModel::kMaxHistory);
  // The first state (General) and the oldest keyword went; the newest recorded is keyword 49.
  EXPECT_EQ(model.backHistory().first().page, SettingsPage::keywordPage(ids[0]));
  EXPECT_EQ(model.backHistory().last().page, SettingsPage::keywordPage(ids[49]));
  for (int i = 0; i < 10; ++i) model.goBack();
  // A step back takes one state off one list and adds one to the other, so after ten steps 40 and
  // 10 still make 50.
  EXPECT_EQ(model.backHistory().size() + model.forwardHistory().size(), SettingsViewModel::kMaxHistory);
}

TEST(SettingsViewModel, GoingBackShrinksTheNavigationPathToTheRecordedDepth) {
  SettingsViewModel model;
  model.setNavigationPathCount(2);  // records (General, 0)
  model.setCurrentPage(SettingsPage::forTab(SettingsTab::osc));  // records (General, 2)
  // Changing the depth is recorded too, here as (OSC, 2). The step back therefore lands on OSC
  // again, and the path stays at 0 although 2 was recorded.
  model.setNavigationPathCount(0);
  QSignalSpy pathSpy(&model, &SettingsViewModel::navigationPathChanged);
  model.goBack();
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::osc));
  model.setNavigationPathCount(3);  // records (OSC, 0)
  // Leaves out the signals sent so far, so the count below covers only the removals from 3 to 2, 1
  // and 0.
  pathSpy.clear();
  model.goBack();
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::osc));
  // One entry removed per write, down to the recorded depth, without recording anything.
  EXPECT_EQ(model.navigationPathCount(), 0);
  EXPECT_EQ(pathSpy.count(), 3);
  // The write of 3 cleared the forward list and the step back added one state. If the three
  // removals recorded themselves, there would be more.
  EXPECT_EQ(model.forwardHistory().size(), 1);
  model.goBack();  // to (General, 2): the path never grows
  EXPECT_EQ(model.currentPage(), SettingsPage::forTab(SettingsTab::general));
  EXPECT_EQ(model.navigationPathCount(), 0);
}

TEST(SettingsViewModel, PagesCompareByCaseAndPayloadAndMapToTheirTab) {
  const QUuid id = QUuid::createUuid();
  EXPECT_EQ(SettingsPage::keywordPage(id), SettingsPage::keywordPage(id));
  // The same id under another case is another page, so a keyword and an automation can't be
  // confused.
  EXPECT_FALSE(SettingsPage::keywordPage(id) == SettingsPage::automationPage(id));
  // Equal pages must hash alike, or a hash container would fail to find them.
  EXPECT_EQ(qHash(SettingsPage::keywordPage(id)), qHash(SettingsPage::keywordPage(id)));
  EXPECT_EQ(SettingsPage::keywordPage(id).sidebarTab(), SettingsTab::keywords);
  EXPECT_EQ(SettingsPage::automationPage(id).sidebarTab(), SettingsTab::automation);
  EXPECT_EQ(SettingsPage::oscDestinationPage(id).sidebarTab(), SettingsTab::osc);
  EXPECT_EQ(SettingsPage::configurationPage().sidebarTab(), SettingsTab::general);
  EXPECT_EQ(settingsTabFromRawValue(QStringLiteral("applicationAPI")), SettingsTab::applicationAPI);
  // Text that matches no raw value gives an empty result and not a default tab; the capitalised
  // heading is no raw value.
  EXPECT_EQ(settingsTabFromRawValue(QStringLiteral("General")), std::nullopt);
  EXPECT_EQ(title(SettingsTab::privacy), QStringLiteral("Access"));
}

}  // namespace
}  // namespace quorvel
