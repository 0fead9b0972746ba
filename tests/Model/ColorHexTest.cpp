/*
 * Pins down how a colour is read from and written as hex text, with one table for each direction.
 * The first table feeds strings to ColorHex::parse and compares the result with byte values from 0
 * to 255, where an empty optional means the text must be refused. The second feeds colours to
 * ColorHex::format and compares the text. A final step joins both directions by formatting,
 * parsing and formatting again.
 */
#include "Model/ColorHex.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(ColorHexTest, ReadsSixHexDigitsAfterOneOptionalHashAndSurroundingSpace) {
  // rgb holds bytes, while the parsed colour holds fractions of 1, hence the division by 255 in
  // the checks below.
  struct Case { const char16_t* text; std::optional<std::array<int, 3>> rgb; };
  // A sign uses up one of the six places: "+FFAA0" is read as 0x0FFAA0, so the bytes are 0F, FA
  // and A0, or 15, 250 and 160. A minus passes with a value of zero ("-00000") but not with a
  // negative one ("-00001").
  const Case cases[] = {
      {u"#FFAA00", std::array{255, 170, 0}},
      {u" #ffaa00\n", std::array{255, 170, 0}},
      {u"0a0B0c", std::array{10, 11, 12}},
      {u"#12ab9F", std::array{18, 171, 159}},
      {u"\u00A0\t#FF8000\u2003", std::array{255, 128, 0}},  // any white space, not only ASCII
      {u"+FFAA0", std::array{15, 250, 160}},                 // sign and five digits
      {u"-00000", std::array{0, 0, 0}},
      {u"-00001", std::nullopt},
      {u"FFF", std::nullopt},
      {u"#f80", std::nullopt},
      {u"#FFAA00CC", std::nullopt},
      {u"#1234567", std::nullopt},
      {u"#", std::nullopt},
      {u"", std::nullopt},
      {u"red", std::nullopt},
      {u"GGGGGG", std::nullopt},
      {u"12345g", std::nullopt},
      {u"##FFAA00", std::nullopt},  // one "#" goes, seven characters remain
      {u"FF AA0", std::nullopt},
      {u"+-FFAA", std::nullopt},
      {u"\uFF10\uFF10\uFF10\uFF10\uFF10\uFF10", std::nullopt},  // full-width digits
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const auto color = ColorHex::parse(text);
    // The assertion ends the whole test on a mismatch, so the code below can rely on color and
    // c.rgb being both set or both empty.
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << text.toStdString();
    if (!color) continue;
    EXPECT_DOUBLE_EQ(color->red, (*c.rgb)[0] / 255.0) << text.toStdString();
    EXPECT_DOUBLE_EQ(color->green, (*c.rgb)[1] / 255.0) << text.toStdString();
    EXPECT_DOUBLE_EQ(color->blue, (*c.rgb)[2] / 255.0) << text.toStdString();
    // The text carries no opacity, so a parsed colour must be fully opaque.
    EXPECT_EQ(color->alpha, 1.0);
  }
}

TEST(ColorHexTest, WritesUpperCasePairsRoundedHalfAwayFromZeroWithinAByte) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { RgbaColor color; const char* text; };
  // Worked example: 0.341 * 255 = 86.955, rounded to 87 or 57 in hex; 0.725 gives 184.875, so 185
  // or B9; 0.957 gives 244.035, so 244 or F4. The pair 0.3 / 255 and 0.7 / 255 sits on either side
  // of one half and gives 00 and 01.
  const Case cases[] = {
      {{1.0, 0.0, 0.0, 1.0}, "#FF0000"},
      {{1.0, 170 / 255.0, 0.0, 1.0}, "#FFAA00"},
      {{0.5, 0.5, 0.5, 0.2}, "#808080"},  // 127.5 rounds up; alpha is not written
      {{0.341, 0.725, 0.957, 1.0}, "#57B9F4"},
      {{0.3 / 255.0, 0.7 / 255.0, 1.0, 1.0}, "#0001FF"},
      {{2.0, -1.0, 0.0, 1.0}, "#FF0000"},  // out of range: clamped
      {{inf, -inf, 0.0, 1.0}, "#FF0000"},
      {{nan, 0.0, 1.0, 1.0}, "#8000FF"},  // not a number: the mid-grey of a colour with no sRGB form
  };
  for (const auto& c : cases) EXPECT_EQ(ColorHex::format(c.color), QString::fromLatin1(c.text)) << c.text;
  // Text written reads back as the same text.
  const auto again = ColorHex::parse(ColorHex::format({0.2, 0.4, 0.6, 1.0}));
  // The optional must hold a value before it is dereferenced. Here 0.2, 0.4 and 0.6 scale to 51,
  // 102 and 153, which are 33, 66 and 99 in hex.
  ASSERT_TRUE(again);
  EXPECT_EQ(ColorHex::format(*again), QStringLiteral("#336699"));
}

}  // namespace
}  // namespace quorvel
