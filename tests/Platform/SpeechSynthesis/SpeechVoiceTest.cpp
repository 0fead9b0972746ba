/*
 * Checks two pure functions with tables: the mapping from speech rate to words per minute, and the
 * choice of a voice for a language.
 */
#include "Platform/SpeechSynthesis/SpeechRate.h"
#include "Platform/SpeechSynthesis/SpeechVoice.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

TEST(SpeechRateTest, MapsTheUtteranceScaleOntoWordsPerMinute) {
  // Two straight lines meet at 0.5: 0.25 is halfway from 80 to 175, 127.5 rounded to 128, and 0.75
  // is halfway from 175 to 450, 312.5 rounded to 313. Rates outside 0 to 1 are clamped, and NaN
  // gives the middle rate.
  const struct {
    float rate;
    int wordsPerMinute;
  } cases[] = {
      {0.0F, 80},  {0.25F, 128}, {0.5F, 175}, {0.75F, 313},  {1.0F, 450},
      {-3.0F, 80}, {7.0F, 450},  {std::numeric_limits<float>::quiet_NaN(), 175},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeechRate::wordsPerMinute(c.rate), c.wordsPerMinute) << c.rate;
}

TEST(SpeechVoiceTest, PicksTheVoiceThatListsTheLanguageBest) {
  // The numbers pair with the languages before them, and the lowest wins: "en" is listed with 10,
  // 2 and 3, so gmw/en is chosen.
  const std::vector<SpeechVoice> voices = {
      {"gmw/en-029", "English (Caribbean)", "en-029", {"en-029", "en"}, {5, 10}},
      {"gmw/en", "English (Great Britain)", "en-GB", {"en-gb", "en"}, {2, 2}},
      {"gmw/en-US", "English (America)", "en-US", {"en-us", "en"}, {2, 3}},
      {"roa/es", "Spanish (Spain)", "es", {"es"}, {}},
      {"roa/pt-BR", "Portuguese (Brazil)", "pt-BR", {"pt-br", "pt"}, {}},
  };
  const struct {
    const char* language;
    const char* identifier;  // nullptr: none
  } cases[] = {
      {"en-US", "gmw/en-US"}, {"en_us", "gmw/en-US"}, {"en-GB", "gmw/en"}, {"en", "gmw/en"},
      {"en-AU", "gmw/en"}, {"es-MX", "roa/es"},   {"pt", "roa/pt-BR"}, {"de", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto voice = SpeechVoice::bestForLanguage(voices, QString::fromUtf8(c.language));
    if (!c.identifier) {
      EXPECT_FALSE(voice.has_value()) << c.language;
    } else {
      ASSERT_TRUE(voice.has_value()) << c.language;
      EXPECT_EQ(voice->identifier.toStdString(), c.identifier) << c.language;
    }
  }
}

}  // namespace
}  // namespace quorvel
