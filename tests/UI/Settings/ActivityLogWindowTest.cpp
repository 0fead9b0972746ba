/*
 * Opens the activity log window on a live log and follows entries from the log into the window's
 * list. Category filters, the search field and pausing decide which entries become rows, and the
 * subtitle gives their count or says that the log is paused. The tests append to the log or
 * trigger the window's actions, then read the model, the subtitle and the scroll bar.
 */
#include "UI/Settings/ActivityLogWindow.h"

#include "Control/ActivityLog.h"
#include "support/TestSupport.h"

using quorvel::test::waitUntil;

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Category = ActivityLogEntry::Category;
using Direction = ActivityLogEntry::Direction;

// Reads the rows left after filtering, top to bottom, so a comparison checks their order as well
// as their content.
QStringList summaries(const ActivityLogWindow& window) {
  QStringList texts;
  const auto& model = window.model();
  for (int row = 0; row < model.rowCount(); ++row) {
    texts.append(model.index(row, ActivityLogModel::summary).data().toString());
  }
  return texts;
}

// Four entries in four categories that between them use receive, send and internal. The tests
// address rows by number, so the order of the appends matters.
struct LogFixture {
  ActivityLog log;
  LogFixture() {
    log.append(Category::osc, Direction::receive, QStringLiteral("/quorvel/flash from 10.0.0.2"));
    log.append(Category::midi, Direction::send, QStringLiteral("Note On 60"));
    log.append(Category::automation, Direction::internal, QStringLiteral("Triggered: Flash"));
    log.append(Category::system, Direction::internal, QStringLiteral("OSC server started on port 9000"));
  }
};

TEST(ActivityLogWindow, ShowsEveryEntryWithItsTimeGlyphAndCategory) {
  LogFixture f;
  ActivityLogWindow window(f.log);
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Activity Log"));
  EXPECT_EQ(window.subtitle(), QStringLiteral("4 events"));
  EXPECT_EQ(window.subtitleLabel()->text(), QStringLiteral("4 events"));
  ASSERT_EQ(window.model().rowCount(), 4);
  const auto& model = window.model();
  EXPECT_EQ(model.index(0, ActivityLogModel::direction).data().toString(), QStringLiteral("←"));
  EXPECT_EQ(model.index(1, ActivityLogModel::direction).data().toString(), QStringLiteral("→"));
  EXPECT_EQ(model.index(2, ActivityLogModel::direction).data().toString(), QStringLiteral("⚙"));
  EXPECT_EQ(model.index(2, ActivityLogModel::category).data().toString(), QStringLiteral("Auto"));
  EXPECT_EQ(model.index(3, ActivityLogModel::category).data().toString(), QStringLiteral("System"));
  EXPECT_EQ(window.pauseResumeAction()->text(), QStringLiteral("Pause"));
  EXPECT_EQ(window.clearAction()->toolTip(), QStringLiteral("Clear log"));
  EXPECT_GE(window.width(), ActivityLogWindow::kMinimumWidth);
}

TEST(ActivityLogWindow, TimesHaveMillisecondsOnATwentyFourHourClock) {
  const QDateTime local(QDate(2026, 3, 1), QTime(14, 3, 7, 250));
  // The time goes in as UTC and must come out local: two hours east of UTC, 12:03:07.250 goes in
  // and 14:03:07.250 is expected. The test therefore does not depend on the machine's time zone.
  EXPECT_EQ(ActivityLogModel::timeText(local.toUTC()), QStringLiteral("14:03:07.250"));
}

TEST(ActivityLogWindow, CategoryFilterAndSearchNarrowTheListAndTheCount) {
  LogFixture f;
  ActivityLogWindow window(f.log);
  // Starting with all filters off makes the rows below depend on just the two switched on again.
  for (const auto category : kAllActivityCategories) window.filterAction(category)->setChecked(false);
  EXPECT_EQ(window.model().rowCount(), 0);
  EXPECT_EQ(window.subtitle(), QStringLiteral("No events"));

  window.filterAction(Category::osc)->setChecked(true);
  window.filterAction(Category::system)->setChecked(true);
  EXPECT_EQ(summaries(window), (QStringList{QStringLiteral("/quorvel/flash from 10.0.0.2"),
                                            QStringLiteral("OSC server started on port 9000")}));
  // Search ignores case and works on top of the category filters. The single hit also checks the
  // singular "event".
  window.searchField()->setText(QStringLiteral("osc SERVER"));
  EXPECT_EQ(summaries(window), (QStringList{QStringLiteral("OSC server started on port 9000")}));
  EXPECT_EQ(window.subtitle(), QStringLiteral("1 event"));
}

TEST(ActivityLogWindow, PausingFreezesTheListUntilResumed) {
  LogFixture f;
  ActivityLogWindow window(f.log);
  window.pauseResumeAction()->trigger();
  EXPECT_TRUE(f.log.isPaused());
  EXPECT_EQ(window.subtitle(), QStringLiteral("Paused"));
  EXPECT_EQ(window.pauseResumeAction()->text(), QStringLiteral("Start"));
  // The log takes the entry although it is paused: the list stays at 4 rows and shows 5 after
  // resuming, so nothing is lost.
  f.log.append(Category::osc, Direction::receive, QStringLiteral("while paused"));
  EXPECT_EQ(window.model().rowCount(), 4);

  window.pauseResumeAction()->trigger();
  EXPECT_FALSE(f.log.isPaused());
  EXPECT_EQ(window.model().rowCount(), 5);
  EXPECT_EQ(window.subtitle(), QStringLiteral("5 events"));
}

TEST(ActivityLogWindow, ClearingWhilePausedListsNewEntriesButStaysPaused) {
  LogFixture f;
  ActivityLogWindow window(f.log);
  window.pauseResumeAction()->trigger();
  window.clearAction()->trigger();
  EXPECT_EQ(window.model().rowCount(), 0);
  // Here an entry shows without resuming, while in the test before it had to wait; the clearing in
  // between makes the difference.
  f.log.append(Category::midi, Direction::receive, QStringLiteral("after clear"));
  EXPECT_EQ(summaries(window), QStringList{QStringLiteral("after clear")});
  EXPECT_EQ(window.subtitle(), QStringLiteral("Paused"));
}

TEST(ActivityLogWindow, FollowsNewEntriesButNotFilteredOnesOrWhenOpened) {
  ActivityLog log;
  // Enough lines to overflow the window. Without a scroll range, top and bottom would both be 0
  // and the checks below could not tell them apart.
  for (int i = 0; i < 300; ++i) log.append(Category::osc, Direction::receive, QStringLiteral("line %1").arg(i));
  ActivityLogWindow window(log);
  window.resize(ActivityLogWindow::kIdealWidth, ActivityLogWindow::kIdealHeight);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QScrollBar* bar = window.listView()->verticalScrollBar();
  // Opening on a full log starts at the top; existing entries do not count as new ones.
  EXPECT_EQ(bar->value(), 0);

  window.filterAction(Category::midi)->setChecked(false);
  // Its category is switched off, so it adds no row and must not move the view.
  log.append(Category::midi, Direction::receive, QStringLiteral("hidden"));
  EXPECT_EQ(bar->value(), 0);

  log.append(Category::osc, Direction::receive, QStringLiteral("newest"));
  // Scrolling may follow a later layout pass, hence the polling. The maximum must be above 0, or
  // an empty range would pass as the bottom.
  EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
}

}  // namespace
}  // namespace quorvel
