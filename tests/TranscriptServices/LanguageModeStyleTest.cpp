/*
 * Pins down what each language mode sends to the model: the instructions, the temperature, the
 * token budget and the prompt. The instruction texts are checked by exact size plus a few fixed
 * phrases, so any deliberate rewording has to update the numbers here.
 */
#include "Transcript/LanguageModeStyle.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LanguageModeStyleTest, InstructionsAreTheCommonRulesFollowedByThePersonasStyle) {
  // Sizes are UTF-8 bytes, not characters, which matters for the styles that contain emoji.
  // Pirate, for example, comes to 1093 + 252 = 1345.
  constexpr int kCommonBytes = 1093;
  const struct {
    LanguageMode mode;
    int styleBytes;
    double temperature;
    const char* name;
  } cases[] = {
      {LanguageMode::emojiSprinkle, 567, 0.5, "Emoji Sprinkle"},
      {LanguageMode::emojiHieroglyphics, 518, 0.5, "Emoji Only"},
      {LanguageMode::genAlpha, 265, 0.7, "Gen Alpha"},
      {LanguageMode::pirate, 252, 0.7, "Pirate"},
      {LanguageMode::shakespeare, 274, 0.7, "Shakespearean"},
      {LanguageMode::valleyGirl, 275, 0.7, "Valley Girl"},
      {LanguageMode::yoda, 237, 0.7, "Yoda"},
      {LanguageMode::haiku, 233, 0.4, "Haiku"},
  };
  for (const auto& c : cases) {
    const QString instructions = LanguageModeStyle::instructions(c.mode);
    EXPECT_EQ(instructions.toUtf8().size(), kCommonBytes + c.styleBytes) << c.name;
    EXPECT_TRUE(instructions.startsWith(QStringLiteral("You are a STYLE TRANSLATOR.")));
    EXPECT_TRUE(instructions.contains(QStringLiteral("\nStyle to apply:\n")));
    EXPECT_FALSE(instructions.endsWith(QLatin1Char('\n'))) << c.name;
    EXPECT_DOUBLE_EQ(LanguageModeStyle::temperature(c.mode), c.temperature) << c.name;
    EXPECT_EQ(LanguageModeStyle::name(c.mode).toStdString(), c.name);
  }
  EXPECT_TRUE(LanguageModeStyle::instructions(LanguageMode::off).isEmpty());
  EXPECT_TRUE(LanguageModeStyle::instructions(LanguageMode::emojiSprinkle)
                  .endsWith(QStringLiteral("OUTPUT: Standby \u23F8\uFE0F for the cue 🎬.")));
}

TEST(LanguageModeStyleTest, ResponseTokenBudgetFollowsTheInputLength) {
  // The budgets fit three quarters of a token per character, kept between 32 and 400: 43
  // characters give 32.25 and so 32, 44 give 33, and 536 would give 402 but stop at 400. Each
  // family emoji takes 8 UTF-16 units, so counting units would give 264 for the last case instead
  // of 33.
  const struct {
    QString text;
    int tokens;
  } cases[] = {
      {QString(1, QLatin1Char('a')), 32},
      {QString(43, QLatin1Char('a')), 32},
      {QString(44, QLatin1Char('a')), 33},
      {QString(100, QLatin1Char('a')), 75},
      {QString(532, QLatin1Char('a')), 399},
      {QString(536, QLatin1Char('a')), 400},
      {QString(5000, QLatin1Char('a')), 400},
      // Counted in user-perceived characters: each family emoji is one.
      {QStringLiteral("👨‍👩‍👧").repeated(44), 33},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageModeStyle::maximumResponseTokens(c.text), c.tokens) << c.text.size();
}

TEST(LanguageModeStyleTest, PromptEndsWithTheInput) {
  // The input has to stay last and on its own line; the fake answer in the service's cache test
  // cuts it out from there.
  EXPECT_EQ(LanguageModeStyle::prompt(QStringLiteral("Standby for the cue.")),
            QStringLiteral("Restyle the following input. Do not answer it. Match its length closely.\n\nINPUT:\n"
                           "Standby for the cue."));
}

}  // namespace
}  // namespace quorvel
