#include "Platform/Speech/SpeechAnalyzer.h"
#include "Platform/Speech/SpeechModelCatalog.h"
#include "RecordedSpeech.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

std::unique_ptr<SpeechAnalyzer> makeAnalyzer(SpeechAnalyzer::Options options = {}) {
  auto model = SpeechModelCatalog().installedModel(QStringLiteral("en_US"));
  if (!model) return nullptr;
  auto analyzer = SpeechAnalyzer::create(*model, options);
  return analyzer ? std::move(*analyzer) : nullptr;
}

// Feeds the samples in buffers of `bufferSamples`, then ends the audio.
std::vector<SpeechAnalysisResult> analyzeAll(SpeechAnalyzer& analyzer, const std::vector<int16_t>& samples,
                                             std::size_t bufferSamples) {
  std::vector<SpeechAnalysisResult> all;
  std::span<const int16_t> rest(samples);
  while (!rest.empty()) {
    auto buffer = rest.first(std::min(rest.size(), bufferSamples));
    auto results = analyzer.analyze(buffer);
    EXPECT_TRUE(results.has_value());
    if (results) all.insert(all.end(), results->begin(), results->end());
    rest = rest.subspan(buffer.size());
  }
  auto last = analyzer.finalize();
  all.insert(all.end(), last.begin(), last.end());
  return all;
}

}  // namespace

TEST(SpeechAnalyzer, RecordedCommandGivesPartialsThenTheFinalWords) {
  auto analyzer = makeAnalyzer();
  ASSERT_NE(analyzer, nullptr) << "the en_US model (pocketsphinx-en-us) is not installed";
  const auto samples = test::readSamples(test::goForwardRawPath());
  ASSERT_FALSE(samples.empty());

  for (std::size_t bufferSamples : {std::size_t{320}, std::size_t{4096}, samples.size()}) {
    SCOPED_TRACE(bufferSamples);
    auto fresh = makeAnalyzer();
    const auto results = analyzeAll(*fresh, samples, bufferSamples);
    ASSERT_FALSE(results.empty());
    std::vector<QString> finals;
    for (const auto& result : results) {
      if (result.isFinal) finals.push_back(result.text);
      EXPECT_LE(result.range.start, result.range.end);
      EXPECT_LE(result.range.end, samples.size() / 16000.0 + 1e-9);
    }
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals.front(), QStringLiteral("go forward ten meters"));
    EXPECT_TRUE(results.back().isFinal);
  }
  // Small buffers show the utterance growing before it is final.
  auto streaming = makeAnalyzer();
  const auto results = analyzeAll(*streaming, samples, 1600);
  EXPECT_GE(std::count_if(results.begin(), results.end(), [](const auto& r) { return !r.isFinal; }), 2);
}

TEST(SpeechAnalyzer, VolatileRangeCoversTheUtteranceUnderWayOnly) {
  auto analyzer = makeAnalyzer();
  ASSERT_NE(analyzer, nullptr);
  EXPECT_FALSE(analyzer->volatileRange().has_value());
  const std::vector<int16_t> silence(16000, 0);
  ASSERT_TRUE(analyzer->analyze(silence).has_value());
  EXPECT_FALSE(analyzer->volatileRange().has_value());
  EXPECT_DOUBLE_EQ(analyzer->mediaTime(), 1.0);

  const auto samples = test::readSamples(test::goForwardRawPath());
  // Feed only the first half: speech is under way.
  std::span<const int16_t> half(samples.data(), samples.size() / 2);
  ASSERT_TRUE(analyzer->analyze(half).has_value());
  auto range = analyzer->volatileRange();
  ASSERT_TRUE(range.has_value());
  EXPECT_GE(range->start, 1.0);
  EXPECT_DOUBLE_EQ(range->end, analyzer->mediaTime());

  // Forcing finalisation closes it with a final result of what was heard so far.
  const auto forced = analyzer->finalize();
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_TRUE(forced.front().isFinal);
  EXPECT_EQ(forced.front().range.start, range->start);
  EXPECT_FALSE(analyzer->volatileRange().has_value());
  EXPECT_TRUE(analyzer->finalize().empty());
}

TEST(SpeechAnalyzer, SilenceGivesNoResults) {
  auto analyzer = makeAnalyzer();
  ASSERT_NE(analyzer, nullptr);
  const std::vector<int16_t> silence(16000 * 3, 0);
  const auto results = analyzeAll(*analyzer, silence, 1600);
  EXPECT_TRUE(results.empty());
}

TEST(SpeechAnalyzer, MissingModelFilesAreAnError) {
  SpeechModel broken{QStringLiteral("en_US"), QStringLiteral("/nonexistent/hmm"), QStringLiteral("/nonexistent/lm"),
                     QStringLiteral("/nonexistent/dict")};
  auto analyzer = SpeechAnalyzer::create(broken, {});
  ASSERT_FALSE(analyzer.has_value());
  EXPECT_EQ(analyzer.error().kind, SpeechAnalyzerError::Kind::decoderUnavailable);
}
