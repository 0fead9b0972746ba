#include "CommonHelpers/SlicedWork.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Delivers the posted events queued so far, once: one turn of the event loop.
void oneTurn() { QCoreApplication::sendPostedEvents(); }

// Work of `slices` slices that notes, for each slice, how many turns the event loop had made.
struct CountedWork {
  int slices = 0;
  int turns = 0;
  bool stop = false;
  bool finished = false;
  std::vector<int> turnsAtSlice;
  SlicedWork work{[this] {
                    turnsAtSlice.push_back(turns);
                    return int(turnsAtSlice.size()) < slices;
                  },
                  [this] { return stop; }, [this] { finished = true; }};
};

TEST(SlicedWork, EachSliceRunsInATurnOfItsOwnUntilTheWorkIsDone) {
  CountedWork counted;
  counted.slices = 4;
  counted.work.start();
  EXPECT_TRUE(counted.turnsAtSlice.empty());  // nothing runs inside start()
  for (int turn = 1; turn <= 6; ++turn) {
    counted.turns = turn;
    oneTurn();
  }
  EXPECT_EQ(counted.turnsAtSlice, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(counted.work.slicesRun(), 4);
  EXPECT_TRUE(counted.finished);
  EXPECT_FALSE(counted.work.isRunning());
}

// What a turn of the loop handled between two slices (a quit) stops the work before its next
// slice, and what would follow the last slice does not run.
TEST(SlicedWork, AStopRequestedBetweenSlicesEndsTheWorkBeforeTheNextSlice) {
  CountedWork counted;
  counted.slices = 10;
  counted.work.start();
  oneTurn();
  oneTurn();
  ASSERT_EQ(counted.work.slicesRun(), 2);
  counted.stop = true;
  test::spinEventLoop(20ms);
  EXPECT_EQ(counted.work.slicesRun(), 2);
  EXPECT_FALSE(counted.work.isRunning());
  EXPECT_FALSE(counted.finished);
}

TEST(SlicedWork, ACancelledRunStartedAgainRunsOneChainOfSlices) {
  CountedWork counted;
  counted.slices = 3;
  counted.work.start();
  counted.work.cancel();
  counted.work.start();
  counted.work.start();  // a start while one is queued adds no second chain
  test::spinEventLoop(20ms);
  EXPECT_EQ(counted.work.slicesRun(), 3);
  EXPECT_EQ(counted.turnsAtSlice.size(), 3u);
  EXPECT_TRUE(counted.finished);
}

}  // namespace
}  // namespace quorvel
