/*
 * Checks the paging arithmetic on plain numbers, then the coordinator that applies it to a real
 * QScrollArea and reports live scrolling. An area has to be handed over with configure before
 * paging has an effect. Paging is animated, so the tests either poll the bar with waitUntil or
 * push a manual clock past the animation time. Mouse and wheel events are made up and sent to the
 * widgets; their result is read from context().isDragging and from the number of contextChanged
 * signals.
 */
#include "UI/Helpers/NativeScrollCoordinator.h"
#include "UI/Helpers/ScrollTargets.h"

#include "support/ManualAnimationClock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

using test::waitUntil;

TEST(ScrollTargets, PagesAreOneVisibleHeightWithinTheDocument) {
  // `at` holds the current offset, the visible height, then the lowest and highest offset. From
  // 600, one page up is 600 - 300 = 300, while one page down would pass the end and is held at
  // 700.
  struct Case { ScrollPosition at; int up; int down; int bottom; };
  // Visible height 300 over a 1,000 high document: offsets 0…700.
  const Case cases[] = {
      {{100, 300, 0, 700}, 0, 400, 700},
      {{0, 300, 0, 700}, 0, 300, 700},
      {{300, 300, 0, 700}, 0, 600, 700},
      {{600, 300, 0, 700}, 300, 700, 700},  // the bottom, not 900
      {{700, 300, 0, 700}, 400, 700, 700},
      {{0, 300, 0, 0}, 0, 0, 0},  // document shorter than the view
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageUpTarget(c.at), c.up) << c.at.value;
    EXPECT_EQ(pageDownTarget(c.at), c.down) << c.at.value;
    EXPECT_EQ(bottomTarget(c.at), c.bottom) << c.at.value;
  }
}

class ScrollCoordinatorTest : public ::testing::Test {
 protected:
  // A scroll area whose viewport is 300 high over content `documentHeight` high and 600 wide.
  static std::unique_ptr<QScrollArea> makeArea(int documentHeight, bool withContent = true) {
    auto area = std::make_unique<QScrollArea>();
    // Without a frame the viewport keeps the full 300 height, so a document 1,000 high gives
    // offsets of exactly 0 to 700.
    area->setFrameShape(QFrame::NoFrame);
    // The vertical bar has to be on screen for the drag test to press its handle. The horizontal
    // one is kept off because the content is wider than the area and a bar there would take height
    // from the viewport.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (withContent) {
      auto* content = new QWidget;
      content->setFixedSize(600, documentHeight);
      area->setWidget(content);
    }
    area->resize(200, 300);
    area->show();
    return area;
  }

  // Presses or releases the left button at the centre of the slider handle, whose place the style
  // works out from the bar's current range and value. A press on the groove would not take hold of
  // the handle.
  static void pressSliderHandle(QScrollBar* bar, bool press) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QPoint handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    if (press) {
      QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    } else {
      QTest::mouseRelease(bar, Qt::LeftButton, {}, handle);
    }
  }

  // Sends one downward wheel step with the given phase; an angle delta of -120 is one notch.
  // sendEvent delivers it before returning, so callers can check the state on the next line.
  static void wheel(QWidget* target, Qt::ScrollPhase phase) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(0, -30), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(target, &event);
  }
};

TEST_F(ScrollCoordinatorTest, PagingAnimatesToEachTarget) {
  auto area = makeArea(1000);
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_EQ(bar->pageStep(), 300);
  ASSERT_EQ(bar->maximum(), 700);
  NativeScrollCoordinator coordinator;
  coordinator.configure(area.get());

  // Down from 0: 300, 600, then 900 held at 700, where a further call stays. Waiting for each
  // value gives the next call a settled offset to start from.
  for (int expected : {300, 600, 700, 700}) {
    coordinator.scrollPageDown();
    ASSERT_TRUE(waitUntil([&] { return bar->value() == expected; })) << bar->value() << " wanted " << expected;
  }
  // Up from 700: 400, 100, then -200 held at 0.
  for (int expected : {400, 100, 0, 0}) {
    coordinator.scrollPageUp();
    ASSERT_TRUE(waitUntil([&] { return bar->value() == expected; })) << bar->value() << " wanted " << expected;
  }
  coordinator.scrollToBottom();
  EXPECT_TRUE(waitUntil([&] { return bar->value() == 700; }));
}

TEST_F(ScrollCoordinatorTest, PagingReturnsToTheLeftEdgeAndANewCallTakesOver) {
  auto area = makeArea(1000);
  // A visible horizontal bar can take height from the viewport, which is why the end is compared
  // with maximum() below and not with 700.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QScrollBar* horizontal = area->horizontalScrollBar();
  // Content 600 wide in an area 200 wide leaves room to move sideways. Starting at the far right
  // makes the final 0 meaningful.
  ASSERT_GT(horizontal->maximum(), 0);
  horizontal->setValue(horizontal->maximum());
  NativeScrollCoordinator coordinator;
  coordinator.configure(area.get());

  coordinator.scrollPageDown();
  coordinator.scrollToBottom();  // starts at once from wherever the first has got to
  QScrollBar* vertical = area->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return vertical->value() == vertical->maximum(); }));
  EXPECT_EQ(horizontal->value(), 0);
}

TEST_F(ScrollCoordinatorTest, NothingHappensWithoutAScrollAreaOrContent) {
  test::ManualAnimationClock clock;
  NativeScrollCoordinator unconfigured;
  unconfigured.scrollPageDown();  // no area yet: no effect, no crash
  unconfigured.scrollPageUp();
  unconfigured.scrollToBottom();

  // A document 100 high in a view 300 high has no scroll range, so the bar must still read 0 after
  // more than a full animation time.
  auto shortDocument = makeArea(100);
  NativeScrollCoordinator coordinator;
  coordinator.configure(shortDocument.get());
  coordinator.scrollPageDown();
  coordinator.scrollToBottom();
  clock.advanceBy(NativeScrollCoordinator::kAnimationMs + 50);
  EXPECT_EQ(shortDocument->verticalScrollBar()->value(), 0);

  // Without a content widget paging down and to the bottom do nothing, paging up still works.
  auto empty = makeArea(0, false);
  // With no content to derive a range from, it is set by hand.
  empty->verticalScrollBar()->setRange(0, 500);
  empty->verticalScrollBar()->setValue(450);
  coordinator.configure(empty.get());
  coordinator.scrollPageDown();
  coordinator.scrollToBottom();
  EXPECT_EQ(empty->verticalScrollBar()->value(), 450);
  coordinator.scrollPageUp();
  clock.advanceBy(NativeScrollCoordinator::kAnimationMs + 50);
  EXPECT_LT(empty->verticalScrollBar()->value(), 450);

  // A scroll area that goes away leaves a harmless coordinator.
  empty.reset();
  coordinator.scrollPageUp();
  EXPECT_EQ(coordinator.scrollArea(), nullptr);
}

TEST_F(ScrollCoordinatorTest, DraggingTheScrollBarIsALiveScroll) {
  auto area = makeArea(1000);
  NativeScrollCoordinator coordinator;
  QSignalSpy changes(&coordinator, &NativeScrollCoordinator::contextChanged);
  coordinator.configure(area.get());
  coordinator.configure(area.get());  // delivered again: still one set of observers
  EXPECT_FALSE(coordinator.context().isDragging);
  EXPECT_EQ(changes.count(), 0);

  pressSliderHandle(area->verticalScrollBar(), true);
  EXPECT_TRUE(coordinator.context().isDragging);
  pressSliderHandle(area->verticalScrollBar(), false);
  EXPECT_FALSE(coordinator.context().isDragging);
  EXPECT_EQ(changes.count(), 2);

  // Once another area is configured, the first one is no longer watched.
  auto other = makeArea(1000);
  coordinator.configure(other.get());
  pressSliderHandle(area->verticalScrollBar(), true);
  EXPECT_FALSE(coordinator.context().isDragging);
  pressSliderHandle(area->verticalScrollBar(), false);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(ScrollCoordinatorTest, WheelScrollingIsALiveScrollReportedOnceEachWay) {
  auto area = makeArea(1000);
  NativeScrollCoordinator coordinator;
  QSignalSpy changes(&coordinator, &NativeScrollCoordinator::contextChanged);
  coordinator.configure(area.get());

  // A touchpad gesture with phases: begin and updates start it once, the end ends it.
  wheel(area->viewport(), Qt::ScrollBegin);
  wheel(area->viewport(), Qt::ScrollUpdate);
  wheel(area->viewport(), Qt::ScrollUpdate);
  EXPECT_TRUE(coordinator.context().isDragging);
  wheel(area->viewport(), Qt::ScrollEnd);
  EXPECT_FALSE(coordinator.context().isDragging);
  wheel(area->viewport(), Qt::ScrollEnd);  // an end while not scrolling changes nothing
  EXPECT_EQ(changes.count(), 2);

  // A plain wheel: live while it turns, over after a short pause.
  wheel(area->viewport(), Qt::NoScrollPhase);
  wheel(area->viewport(), Qt::NoScrollPhase);
  EXPECT_TRUE(coordinator.context().isDragging);
  // No event marks the end of a plain wheel turn, so the state is polled until it falls back by
  // itself. The two notches add one start and one end: 2 + 2 = 4 signals.
  EXPECT_TRUE(waitUntil([&] { return !coordinator.context().isDragging; }));
  EXPECT_EQ(changes.count(), 4);
  EXPECT_GT(area->verticalScrollBar()->value(), 0);  // and the view really scrolled
}

}  // namespace
}  // namespace quorvel
