/*
 * Checks a list of fixed capacity that drops its oldest elements when an append overfills it and
 * hands them back to the caller. The capacity is set at construction and survives every removal
 * tested here.
 */
#include "CommonHelpers/LimitedCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

TEST(LimitedCollection, CapacityIsTheStartingLength) {
  LimitedCollection<std::string> recent{"a", "b", "c"};
  EXPECT_EQ(recent.maxCapacity(), 3u);

  auto dropped = recent.append("d");
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(*dropped, std::vector<std::string>{"a"});
  EXPECT_EQ(recent.elements(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(recent[0], "b");
}

TEST(LimitedCollection, AppendBelowCapacityDropsNothing) {
  auto recent = LimitedCollection<int>::withCapacity(2);
  EXPECT_FALSE(recent.append(1).has_value());
  EXPECT_FALSE(recent.append(2).has_value());
  EXPECT_EQ(recent.append(3), std::vector<int>{1});
  // Removing from {2, 3} leaves {3} and a free place, so 4 fits without dropping anything.
  recent.remove(0);
  EXPECT_FALSE(recent.append(4).has_value());
  EXPECT_EQ(recent.elements(), (std::vector<int>{3, 4}));
}

TEST(LimitedCollection, ZeroCapacityHandsBackEveryAppend) {
  LimitedCollection<int> none(std::vector<int>{});
  EXPECT_EQ(none.maxCapacity(), 0u);
  for (int i = 0; i < 3; ++i) {
    // With no room at all, the new element is itself the one dropped.
    EXPECT_EQ(none.append(i), std::vector<int>{i});
    EXPECT_TRUE(none.empty());
  }
}

TEST(LimitedCollection, RemovalAndFiltering) {
  LimitedCollection<int> numbers{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(numbers.filter([](int v) { return v % 2 == 0; }), (std::vector<int>{2, 4, 6}));
  // remove() takes an index and returns the element: index 1 holds 2. The filter before it left
  // the list unchanged.
  EXPECT_EQ(numbers.remove(1), 2);
  numbers.removeAllWhere([](int v) { return v > 4; });
  EXPECT_EQ(numbers.elements(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(numbers.maxCapacity(), 6u);
  EXPECT_NE(numbers, (LimitedCollection<int>{1, 3, 4}));  // same elements, other capacity
  numbers.removeAll(true);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(numbers.maxCapacity(), 6u);
}
