/*
 * Checks an integer wrapper that forces its value into a closed, lower-only or upper-only range on
 * construction, assignment and in-place change. The bounds belong to the wrapper's identity, so
 * they take part in equality along with the value.
 */
#include "CommonHelpers/Clamped.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

// The inverted range fixes the order of the two steps: with 10/5, a 7 is first raised to 10 and
// then cut to 5. Clamping to the upper bound first would end at 10.
TEST(Clamped, StoresClampLowerFirstThenUpper) {
  struct Case {
    const char* what;
    std::function<Clamped<int>(int)> make;
    int assigned;
    int stored;
  };
  const auto closed = [](int lo, int hi) {
    return [=](int v) { return Clamped<int>(v, ClosedRange<int>{lo, hi}); };
  };
  const auto from = [](int lo) { return [=](int v) { return Clamped<int>(v, RangeFrom<int>{lo}); }; };
  const auto through = [](int hi) { return [=](int v) { return Clamped<int>(v, RangeThrough<int>{hi}); }; };
  const Case cases[] = {
      {"1...16 below", closed(1, 16), 0, 1},
      {"1...16 above", closed(1, 16), 17, 16},
      {"1...16 inside", closed(1, 16), 9, 9},
      {"1...16 on bound", closed(1, 16), 16, 16},
      {"...127 far below", through(127), -5, -5},
      {"...127 above", through(127), 200, 127},
      {"10... below", from(10), 3, 10},
      {"10... far above", from(10), 1000000, 1000000},
      {"inverted 10/5 low", closed(10, 5), 0, 5},
      {"inverted 10/5 between", closed(10, 5), 7, 5},
      {"inverted 10/5 high", closed(10, 5), 99, 5},
  };
  for (const auto& c : cases) {
    // Through the constructor and through a later store.
    EXPECT_EQ(c.make(c.assigned).wrappedValue(), c.stored) << c.what << " (constructor)";
    // Starts from an already clamped 0, so the result shows that assignment keeps the bounds.
    auto wrapper = c.make(0);
    wrapper = c.assigned;
    EXPECT_EQ(wrapper.wrappedValue(), c.stored) << c.what << " (store)";
  }
}

TEST(Clamped, InPlaceChangesAreClamped) {
  Clamped<int> channel(9, ClosedRange<int>{1, 16});
  channel += 20;
  // 9 + 20 = 29 is cut to 16; the next change gives 16 - 100 = -84, raised to 1.
  EXPECT_EQ(channel.value(), 16);
  channel.modify([](int& v) { v -= 100; });
  EXPECT_EQ(channel.value(), 1);
}

TEST(Clamped, EqualityAndHashCoverBounds) {
  const Clamped<int> bounded(3, RangeThrough<int>{10});
  const Clamped<int> unbounded(3, RangeFrom<int>{0});
  const Clamped<int> sameAsBounded(3, RangeThrough<int>{10});
  EXPECT_NE(bounded, unbounded);
  // Same value and upper bound; only the added lower bound makes them differ.
  EXPECT_NE(bounded, Clamped<int>(3, ClosedRange<int>{0, 10}));
  EXPECT_EQ(bounded, sameAsBounded);
  EXPECT_EQ(std::hash<Clamped<int>>{}(bounded), std::hash<Clamped<int>>{}(sameAsBounded));
  EXPECT_FALSE(bounded.lowerBound().has_value());
  EXPECT_EQ(bounded.upperBound(), 10);
}
