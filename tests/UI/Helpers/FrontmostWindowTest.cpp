#include "UI/Helpers/FrontmostWindowObserver.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvel {
namespace {

using test::waitUntil;

// A top-level window with a view inside it whose observer records every report.
struct ObservedWindow {
  // Declared first so it outlives the window: reports arrive while the window is torn down.
  std::vector<bool> reports;
  QWidget window;
  QWidget* view;

  explicit ObservedWindow(const QString& title) : view(new QWidget(&window)) {
    window.setWindowTitle(title);
    window.resize(200, 100);
    new FrontmostWindowObserver(view, [this](bool frontmost) { reports.push_back(frontmost); });
  }
  bool front() const { return !reports.empty() && reports.back(); }
};

bool activate(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

TEST(FrontmostWindowObserver, ReportsWhichWindowIsInFront) {
  ObservedWindow a(QStringLiteral("A"));
  // Attached before the window is shown: not in front.
  ASSERT_EQ(a.reports, std::vector<bool>{false});

  ASSERT_TRUE(activate(a.window));
  EXPECT_TRUE(waitUntil([&] { return a.front(); }));

  ObservedWindow b(QStringLiteral("B"));
  ASSERT_TRUE(activate(b.window));
  EXPECT_TRUE(waitUntil([&] { return b.front() && !a.front(); }));

  ASSERT_TRUE(activate(a.window));
  EXPECT_TRUE(waitUntil([&] { return a.front() && !b.front(); }));

  // A popup menu over the front window leaves it in front.
  QMenu menu(&a.window);
  menu.addAction(QStringLiteral("Item"));
  menu.popup(a.window.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
  test::spinEventLoop(std::chrono::milliseconds(20));
  EXPECT_TRUE(a.front());
  EXPECT_FALSE(b.front());
  menu.close();

  // A closed window is not in front.
  a.window.hide();
  EXPECT_FALSE(a.front());
}

// Hidden and shown again back to back (as the window commands do), the window that kept the
// focus is in front again, so the commands that act on the front window reach it.
TEST(FrontmostWindowObserver, AWindowHiddenAndShownBackToBackIsInFrontAgain) {
  ObservedWindow a(QStringLiteral("A"));
  ASSERT_TRUE(activate(a.window));
  ASSERT_TRUE(waitUntil([&] { return a.front(); }));
  a.window.hide();
  a.window.show();
  a.window.raise();
  a.window.activateWindow();
  EXPECT_TRUE(waitUntil([&] { return a.front(); }));
  test::spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_TRUE(a.front());
}

// Shown to the front while another window has the focus, a window is in front as soon as it
// shows, before the window system moves the focus to it: a command that follows the show at
// once reaches it. The focus then settles on it.
TEST(FrontmostWindowObserver, AWindowShownToTheFrontIsInFrontFromItsShowingOn) {
  ObservedWindow a(QStringLiteral("A"));
  ObservedWindow b(QStringLiteral("B"));
  ASSERT_TRUE(activate(a.window));
  ASSERT_TRUE(waitUntil([&] { return a.front() && !b.front(); }));
  b.window.show();
  b.window.raise();
  b.window.activateWindow();
  EXPECT_TRUE(b.front());
  EXPECT_TRUE(waitUntil([&] { return b.front() && !a.front(); }));
}

TEST(FrontmostWindowObserver, FollowsTheViewToAnotherWindowAndStopsWatchingTheOld) {
  ObservedWindow a(QStringLiteral("A"));
  QWidget other;
  other.resize(200, 100);
  ASSERT_TRUE(activate(a.window));
  ASSERT_TRUE(waitUntil([&] { return a.front(); }));

  // The view leaves its window: one false, then nothing about that window any more.
  a.reports.clear();
  a.view->setParent(nullptr);
  EXPECT_EQ(a.reports, std::vector<bool>{false});
  ASSERT_TRUE(activate(other));
  ASSERT_TRUE(activate(a.window));
  test::spinEventLoop(std::chrono::milliseconds(20));
  EXPECT_EQ(a.reports, std::vector<bool>{false});

  // Placed in the other window, it reports on that window.
  a.view->setParent(&other);
  EXPECT_EQ(a.reports.size(), 2u);
  EXPECT_FALSE(a.reports.back());
  ASSERT_TRUE(activate(other));
  EXPECT_TRUE(waitUntil([&] { return a.front(); }));
  delete a.view;  // the observer goes with its view
  ASSERT_TRUE(activate(a.window));
}

TEST(FrontmostWindowObserver, OnlyOrdinaryWindowsTakePartInTheOrder) {
  QWindow window;
  EXPECT_TRUE(isOrderedWindow(&window));
  QWindow popup;
  popup.setFlags(Qt::Popup);
  EXPECT_FALSE(isOrderedWindow(&popup));
  QWindow toolTip;
  toolTip.setFlags(Qt::ToolTip);
  EXPECT_FALSE(isOrderedWindow(&toolTip));
  QWindow dialog;
  dialog.setFlags(Qt::Dialog);
  EXPECT_TRUE(isOrderedWindow(&dialog));
  EXPECT_FALSE(isOrderedWindow(nullptr));
}

}  // namespace
}  // namespace quorvel
