/*
 * Checks that text is cut to a byte limit without splitting a UTF-8 character, for std::string and
 * QString alike.
 */
#include "CommonHelpers/OutsideText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(OutsideText, CutsAtACharacterBoundaryWithinTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"short enough", "abc", 3, "abc"},
      {"ASCII", "abcdef", 4, "abcd"},
      {"limit inside a two-byte character", "ab\xC3\xA9", 3, "ab"},
      {"limit right after it", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
      {"limit inside a four-byte character", "a\xF0\x9F\x8E\xA4", 4, "a"},
      {"nothing fits", "\xE2\x82\xAC", 2, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutsideText::cut(c.text, c.limit), c.expected) << c.name;
    // The QString form takes the same limit in UTF-8 bytes: the two-byte character after "ab" does
    // not fit in 3, although it is a single UTF-16 unit.
    EXPECT_EQ(OutsideText::cut(QString::fromStdString(c.text), c.limit), QString::fromStdString(c.expected)) << c.name;
  }
  const std::string big(3 * 1024 * 1024, 'x');
  EXPECT_EQ(OutsideText::cut(big, OutsideText::kTextLimit).size(), OutsideText::kTextLimit);
}

}  // namespace
}  // namespace quorvel
