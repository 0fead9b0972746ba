/*
 * Feeds window rectangles through the screen fitting and compares the result with a table, then
 * tries an empty screen on its own.
 */
#include "UI/Helpers/WindowScreenFit.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// A 1600 x 1000 screen with a 40-point panel at the top.
const QRect kAvailable(0, 40, 1600, 960);

TEST(WindowScreenFit, AWindowEndsUpInsideTheUsableScreen) {
  struct Case {
    const char* what;
    QRect window;
    bool placed;
    QRect expected;
  };
  // The usable area spans y 40 to 1000. A 600-high window at y 700 would end at 1300, so it moves
  // up by 300 to y 400.
  const Case cases[] = {
      {"fits already", {100, 100, 800, 600}, true, {100, 100, 800, 600}},
      {"partly below the edge", {100, 700, 800, 600}, true, {100, 400, 800, 600}},
      {"partly right of the edge", {1200, 100, 800, 600}, true, {800, 100, 800, 600}},
      {"above the panel", {100, 0, 800, 600}, true, {100, 40, 800, 600}},
      {"taller than the screen", {100, 100, 800, 1200}, true, {100, 40, 800, 960}},
      {"larger and unplaced: smaller, left where it is", {0, 0, 1800, 1100}, false, {0, 0, 1600, 960}},
  };
  for (const Case& c : cases) {
    const QRect fitted = WindowScreenFit::fitted(c.window, kAvailable, c.placed);
    EXPECT_EQ(fitted, c.expected) << c.what;
    // The unplaced window keeps its corner at (0, 0), above the usable top of 40, so containment
    // holds just for placed ones.
    if (c.placed) EXPECT_TRUE(kAvailable.contains(fitted)) << c.what;
  }
  EXPECT_EQ(WindowScreenFit::fitted({5, 5, 50, 50}, QRect(), true), QRect(5, 5, 50, 50)) << "no screen: unchanged";
}

}  // namespace
}  // namespace quorvel::test
