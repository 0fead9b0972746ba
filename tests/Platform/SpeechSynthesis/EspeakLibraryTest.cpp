/*
 * Runs the speech library wrapper against the espeak-ng voices installed on the machine. One test
 * reads the voice list; the others synthesise short texts into 16-bit samples in memory and judge
 * them by length, loudness and word positions, so no sound server is needed.
 */
#include "Platform/SpeechSynthesis/EspeakLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorvel {
namespace {

// The int result can hold the magnitude of -32768, which is 32768 and does not fit a 16-bit
// sample. No samples give 0, so silence and empty speech both fail the loudness checks.
int peak(const std::vector<std::int16_t>& samples) {
  int value = 0;
  for (const auto sample : samples) value = std::max(value, std::abs(static_cast<int>(sample)));
  return value;
}

TEST(EspeakLibraryTest, ListsInstalledVoicesWithTheirLanguages) {
  const auto voices = EspeakLibrary::voices();
  ASSERT_FALSE(voices.empty()) << "espeak-ng has no voices (Debian package espeak-ng-data)";
  const auto american = std::find_if(voices.begin(), voices.end(),
                                     [](const auto& voice) { return voice.languages.contains(QStringLiteral("en-us")); });
  ASSERT_NE(american, voices.end());
  EXPECT_EQ(american->language, QStringLiteral("en-US"));
  EXPECT_FALSE(american->name.isEmpty());
  EXPECT_EQ(american->priorities.size(), american->languages.size());
}

TEST(EspeakLibraryTest, SynthesisesAudibleSpeechWithWordPositions) {
  // The guitar takes two UTF-16 units, so "world" starts at 9; a position counted in code points
  // would be 8 and cut out " worl".
  const QString text = QStringLiteral("Hello 🎸 world");
  const auto speech = EspeakLibrary::synthesize(text, QStringLiteral("gmw/en-US"), 175);
  ASSERT_TRUE(speech.has_value()) << speech.error().description().toStdString();
  EXPECT_GT(speech->sampleRate, 0);
  EXPECT_GT(speech->samples.size(), static_cast<std::size_t>(speech->sampleRate / 4));
  EXPECT_GT(peak(speech->samples), 1000);
  QStringList words;
  for (const auto& word : speech->words) words << text.mid(word.textStart, word.textLength);
  EXPECT_TRUE(words.contains(QStringLiteral("Hello"))) << words.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("world"))) << words.join(QLatin1Char('|')).toStdString();
}

TEST(EspeakLibraryTest, FasterRatesGiveShorterSpeechAndUnknownVoicesFallBack) {
  const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog.");
  const auto slow = EspeakLibrary::synthesize(text, std::nullopt, 80);
  const auto fast = EspeakLibrary::synthesize(text, QStringLiteral("no/such-voice"), 450);
  ASSERT_TRUE(slow.has_value());
  ASSERT_TRUE(fast.has_value());
  EXPECT_GT(peak(fast->samples), 1000);
  // The requested rates differ more than fivefold (450 against 80), so a factor of two leaves room
  // for pauses and differing voices.
  EXPECT_LT(fast->samples.size() * 2, slow->samples.size());
}

}  // namespace
}  // namespace quorvel
