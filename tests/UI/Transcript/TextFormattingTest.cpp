/*
 * Checks how keywords change a text and its styling, and how an age turns into a label with a time
 * until the next change. The local format() helper filters the keywords and then runs one pass;
 * offsets in the checks count in the resulting text, not in the input. The label tests hand in a
 * fixed time and locale, so they depend on neither the machine's clock nor its language.
 */
#include "UI/Transcript/RelativeTimeLabel.h"
#include "UI/Transcript/TextFormatting.h"

#include "UI/Transcript/FakeTranscriptSource.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::makeKeyword;

Keyword coloured(Keyword keyword, double r, double g, double b, double a) {
  keyword.highlightColor.set_red(r);
  keyword.highlightColor.set_green(g);
  keyword.highlightColor.set_blue(b);
  keyword.highlightColor.set_alpha(a);
  return keyword;
}

// Dereferences the result at once, which works because no cancel callback is passed; a cancelled
// pass gives an empty optional.
FormattedText format(const QString& text, QList<Keyword> keywords, QStringList automation = {}) {
  FormattingPassInput input;
  input.plainText = text;
  input.keywords = TextFormatting::activeKeywords(keywords);
  input.automationKeywords = automation;
  return *TextFormatting::format(input);
}

TEST(TextFormatting, HighlightsWholeWordsIgnoringCaseInOpaqueColour) {
  const auto text = format("Fire in the hall. FIRE! firefighter", {coloured(makeKeyword("fire"), 1, 0, 0, 0.5)});
  EXPECT_EQ(text.text, "Fire in the hall. FIRE! firefighter");
  // Alpha is 1 although the keyword's colour has 0.5: the highlight takes red, green and blue from
  // the keyword and is drawn opaque.
  const RgbaColor red{1, 0, 0, 1};
  // First and last character of each match: "Fire" covers 0 to 3 and "FIRE" 18 to 21, so 4 is the
  // space after the first one and 24 starts "firefighter".
  for (int p : {0, 3, 18, 21}) {
    EXPECT_TRUE(text.attributesAt(p).bold) << p;
    EXPECT_EQ(text.attributesAt(p).color, red) << p;
  }
  EXPECT_TRUE(text.attributesAt(4).isEmpty());
  EXPECT_TRUE(text.attributesAt(24).isEmpty()) << "firefighter is not a whole-word match";
}

// The test name is only "case" and the index, since googletest allows no spaces in it; the
// readable name is printed when a case fails.
struct TextCase {
  const char* name;
  QString text;
  QList<Keyword> keywords;
  QString expected;
};

class TextChanges : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextChanges, ProduceTheShownText) {
  EXPECT_EQ(format(GetParam().text, GetParam().keywords).text, GetParam().expected) << GetParam().name;
}

// A match's place shifts when replacements go in before it. In "ok secret" the masked word sits at
// 3; "okay then" is 7 longer than "ok", so the mask starts at 10. Where matches overlap, "new
// york" at 0 to 8 beats "york city" at 4 to 13, which is dropped whole and leaves " city". A mask
// gives way only in part: "word play" becomes "X", and the "bad " left of it still turns into "***
// ".
INSTANTIATE_TEST_SUITE_P(
    Keywords, TextChanges,
    ::testing::Values(
        TextCase{"sensitive masks and keeps spaces", "a bad word here", {makeKeyword("bad word", true, {}, true)},
                 "a *** **** here"},
        TextCase{"replacement wins over the mask", "a bad word", {makeKeyword("bad word", true, "[redacted]", true)},
                 "a [redacted]"},
        TextCase{"dot is literal", "a.b and axb", {makeKeyword("a.b", true, "X")}, "X and axb"},
        TextCase{"empty keyword text is dropped", "abc", {makeKeyword("", true, "X")}, "abc"},
        TextCase{"sensitive after a shorter replacement earlier in the text", "alpha says secret today",
                 {makeKeyword("alpha", true, "A"), makeKeyword("secret", false, {}, true)}, "A says ****** today"},
        TextCase{"sensitive after a longer replacement earlier in the text", "ok secret",
                 {makeKeyword("ok", true, "okay then"), makeKeyword("secret", false, {}, true)}, "okay then ******"},
        TextCase{"later replacement overlapping an earlier one is dropped", "new york city",
                 {makeKeyword("new york", true, "NY"), makeKeyword("york city", true, "YC")}, "NY city"},
        TextCase{"visible part of an overlapping sensitive match is still masked", "bad word play",
                 {makeKeyword("word play", true, "X"), makeKeyword("bad word", true, {}, true)}, "*** X"},
        TextCase{"every match of one keyword replaced", "go go go", {makeKeyword("go", true, "stop")},
                 "stop stop stop"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TextFormatting, MaskWithoutHighlightIsNeitherBoldNorColoured) {
  const auto text = format("one bad two", {coloured(makeKeyword("bad", false, {}, true), 0, 1, 0, 1)});
  EXPECT_EQ(text.text, "one *** two");
  EXPECT_TRUE(text.runs.isEmpty());
}

TEST(TextFormatting, ColourOnlyKeywordDoesNothing) {
  const QList<Keyword> keywords{coloured(makeKeyword("bad", false), 0, 1, 0, 1)};
  EXPECT_TRUE(TextFormatting::activeKeywords(keywords).isEmpty());
  EXPECT_TRUE(format("bad", keywords).runs.isEmpty());
}

TEST(TextFormatting, ReplacedRangeCarriesOnlyItsOwnAttributes) {
  // The earlier highlight keeps its place on the text left over; the replacement is plain.
  const auto text = format("big apple pie", {makeKeyword("big apple"), makeKeyword("apple", false, "fruit")});
  EXPECT_EQ(text.text, "big fruit pie");
  EXPECT_TRUE(text.attributesAt(0).bold);
  // "apple" and "fruit" are both five long, so offsets do not move: 4 starts the replacement,
  // which does not inherit the bold of "big apple".
  EXPECT_FALSE(text.attributesAt(4).bold);
  EXPECT_FALSE(text.attributesAt(10).bold);
}

TEST(TextFormatting, AttributesFollowTheOffsetMapAfterReplacements) {
  const auto text = format("alpha beta", {makeKeyword("alpha", false, "a"), makeKeyword("beta")}, {"beta", "alpha"});
  EXPECT_EQ(text.text, "a beta");
  // "beta" moves from 6 in the input to 2 once "alpha" has shrunk to "a"; 5 is its last letter.
  EXPECT_TRUE(text.attributesAt(2).bold);
  EXPECT_TRUE(text.attributesAt(5).bold);
  EXPECT_TRUE(text.attributesAt(2).underline);
  // The word "alpha" is gone from the result, so automation keywords have to be matched against
  // the text before replacement.
  EXPECT_TRUE(text.attributesAt(0).underline) << "automation keyword over a replacement underlines it";
  EXPECT_FALSE(text.attributesAt(1).underline);
}

TEST(TextFormatting, AutomationKeywordsUnderlineWithoutOtherChanges) {
  const auto text = format("Smoke and smoke", {}, {"smoke"});
  EXPECT_EQ(text.text, "Smoke and smoke");
  EXPECT_TRUE(text.attributesAt(0).underline);
  EXPECT_FALSE(text.attributesAt(0).bold);
  EXPECT_TRUE(text.attributesAt(10).underline);
  EXPECT_FALSE(text.attributesAt(6).underline);
}

TEST(TextFormatting, RestyledTextIsFormattedInsteadOfThePlainText) {
  FormattingPassInput input;
  input.plainText = "hello fire";
  input.transformedText = "ahoy fire";
  input.keywords = {makeKeyword("fire", true, "FLAME")};
  EXPECT_EQ(TextFormatting::format(input)->text, "ahoy FLAME");
}

TEST(TextFormatting, MaskCountsUserPerceivedCharacters) {
  // An e with a combining accent counts as one character, and so does the precomposed form. Spaces
  // and line breaks are kept.
  EXPECT_EQ(TextFormatting::maskedText(QStringLiteral("e\u0301t\u00e9 a")), "*** *");
  EXPECT_EQ(TextFormatting::maskedText("a\nb"), "*\n*");
}

TEST(TextFormatting, CancelledPassGivesNothing) {
  FormattingPassInput input;
  input.plainText = "text";
  input.keywords = {makeKeyword("text")};
  EXPECT_FALSE(TextFormatting::format(input, [] { return true; }).has_value());
}

// refresh is the number of seconds until the label is due again; an empty one means no further
// refresh.
struct TimeCase {
  double elapsed;
  QString label;  // empty: check only the refresh
  std::optional<double> refresh;
};

TEST(RelativeTimeLabel, BandsAndRefreshIntervals) {
  const QDateTime now = QDateTime::fromString("2025-03-01T12:00:00Z", Qt::ISODate);
  // A refresh runs to the next edge: 5.5 s waits 24.5 s for the edge at 30, 61 s waits 59 s for
  // 120, and a date 10 s ahead waits 15 s until it is 5 s old. At exactly 5, 30 and 60 the label
  // is still the earlier band's, so the refresh is 0. Past 43200 there is none.
  const std::vector<TimeCase> cases{
      {5, "Just now", 0},
      {5.5, "A few seconds ago", 24.5},
      {30, "A few seconds ago", 0},
      {60, "Less than a minute ago", 0},
      {61, "1 minute ago", 59},
      {90, "1 minute ago", 30},
      {120, "2 minutes ago", 60},
      {125, "2 minutes ago", 55},
      {3599.5, "", 0.5},
      {3600, "1 hour ago", 0},
      {3601, "", 43200 - 3601},
      {43200, "", 0},
      {43201, "", std::nullopt},
      {-10, "Just now", 15},
  };
  for (const auto& c : cases) {
    const auto date = now.addMSecs(static_cast<qint64>(-c.elapsed * 1000));
    const auto result = relativeTimeLabel(date, now, QLocale(QLocale::English, QLocale::UnitedStates));
    if (!c.label.isEmpty()) {
      EXPECT_EQ(result.label, c.label) << c.elapsed;
    }
    EXPECT_FALSE(result.label.isEmpty()) << c.elapsed;
    ASSERT_EQ(result.refreshAfter.has_value(), c.refresh.has_value()) << c.elapsed;
    if (c.refresh) {
      EXPECT_NEAR(*result.refreshAfter, *c.refresh, 1e-6) << c.elapsed;
    }
  }
  const auto twoMinutes = relativeTimeLabel(now.addSecs(-125), now, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(twoMinutes.label, "2 minutes ago");
  // One unit reads in the singular, also under the plain "C" locale of a bare system.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
    EXPECT_EQ(relativeTimeLabel(now.addSecs(-61), now, locale).label, "1 minute ago") << locale.name().toStdString();
    EXPECT_EQ(relativeTimeLabel(now.addSecs(-3600), now, locale).label, "1 hour ago") << locale.name().toStdString();
  }
}

}  // namespace
}  // namespace quorvel
