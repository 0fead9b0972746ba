/*
 * Runs the speech analyzer over a recorded command, silence and generated noise, and checks the
 * words, their times and how much audio reached the decoder. Samples go through analyze in
 * buffers, which may return partial results, and finalize then closes the utterance still under
 * way. Times are seconds of the stream fed in, at 16000 samples per second. Apart from the test of
 * missing model files, the tests need the en_US model installed.
 */
#include "Platform/Speech/SpeechAnalyzer.h"
#include "Platform/Speech/SpeechModelCatalog.h"
#include "RecordedSpeech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

using namespace quorvel;

namespace {

// Gives null both when the model is not installed and when the analyzer cannot be created, so
// callers check for null before use.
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
    // The last buffer may be shorter: 1000 samples in buffers of 320 go in as 320, 320, 320 and
    // 40. bufferSamples must be above zero, or the rest would never shrink.
    auto buffer = rest.first(std::min(rest.size(), bufferSamples));
    auto results = analyzer.analyze(buffer);
    EXPECT_TRUE(results.has_value());
    if (results) all.insert(all.end(), results->begin(), results->end());
    rest = rest.subspan(buffer.size());
  }
  // Audio may end before the analyzer has heard a closing pause; without this call the final
  // result of that utterance would be missing.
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

  // At 16 kHz these are 20 ms, 256 ms and the whole clip at once; the words must not depend on how
  // the audio is cut up.
  for (std::size_t bufferSamples : {std::size_t{320}, std::size_t{4096}, samples.size()}) {
    SCOPED_TRACE(bufferSamples);
    // An analyzer counts time over all it has been fed, so reusing one would push the ranges past
    // the end of the clip.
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
  // Buffers of 100 ms, short enough to ask for at least two partial results on the way.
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
  // Silence opens no utterance but still moves the clock: 16000 samples are 1 second.
  EXPECT_DOUBLE_EQ(analyzer->mediaTime(), 1.0);

  const auto samples = test::readSamples(test::goForwardRawPath());
  // Feed only the first half: speech is under way.
  std::span<const int16_t> half(samples.data(), samples.size() / 2);
  ASSERT_TRUE(analyzer->analyze(half).has_value());
  auto range = analyzer->volatileRange();
  ASSERT_TRUE(range.has_value());
  // The range is measured from the start of the stream, so the second of silence fed before
  // counts.
  EXPECT_GE(range->start, 1.0);
  EXPECT_DOUBLE_EQ(range->end, analyzer->mediaTime());

  // Forcing finalisation closes it with a final result of what was heard so far.
  const auto forced = analyzer->finalize();
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_TRUE(forced.front().isFinal);
  EXPECT_EQ(forced.front().range.start, range->start);
  EXPECT_FALSE(analyzer->volatileRange().has_value());
  // Nothing is under way any more, so a second call must not repeat the final result.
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
  // The bad paths must be reported at creation, as an error value, not at the first buffer.
  auto analyzer = SpeechAnalyzer::create(broken, {});
  ASSERT_FALSE(analyzer.has_value());
  EXPECT_EQ(analyzer.error().kind, SpeechAnalyzerError::Kind::decoderUnavailable);
}

namespace {

// Without a level the result is digital silence, all zeros.
std::vector<int16_t> noiseAt(double seconds, std::optional<double> dbfs) {
  std::vector<int16_t> out(static_cast<std::size_t>(seconds * 16000), 0);
  if (!dbfs) return out;
  // The fixed seed gives the same noise on each run.
  std::mt19937 random(5);
  // The level is relative to full scale: -60 dBFS gives a deviation of 32768 / 1000, about 33, and
  // -40 gives about 328.
  std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, *dbfs / 20.0));
  // Converting a double outside the int16_t range is undefined, so rare large values are clamped
  // first.
  for (auto& s : out) s = static_cast<int16_t>(std::clamp(gauss(random), -32768.0, 32767.0));
  return out;
}

}  // namespace

TEST(SpeechAnalyzer, CommandAfterSilenceOrRoomNoiseKeepsItsFirstWordAndItsTime) {
  const auto command = test::readSamples(test::goForwardRawPath());
  ASSERT_FALSE(command.empty());
  struct Lead {
    const char* name;
    double seconds;
    std::optional<double> noiseDbfs;
  };
  // The room's noise runs on under the command.
  const std::vector<Lead> leads{{"no lead", 0, std::nullopt},
                                {"5 s digital silence", 5, std::nullopt},
                                {"5 s room noise -70 dBFS", 5, -70.0},
                                {"5 s room noise -60 dBFS", 5, -60.0}};
  for (const auto& lead : leads) {
    {
      SCOPED_TRACE(lead.name);
      auto analyzer = makeAnalyzer();
      ASSERT_NE(analyzer, nullptr);
      auto samples = noiseAt(lead.seconds + static_cast<double>(command.size()) / 16000, lead.noiseDbfs);
      const auto at = static_cast<std::size_t>(lead.seconds * 16000);
      for (std::size_t i = 0; i < command.size(); ++i) {
        // Added as int and then clamped, so loud spots flatten instead of wrapping: 30000 + 5000
        // becomes 32767.
        samples[at + i] = static_cast<int16_t>(std::clamp(int{samples[at + i]} + int{command[i]}, -32768, 32767));
      }
      const auto results = analyzeAll(*analyzer, samples, 320);
      std::vector<SpeechAnalysisResult> finals;
      std::copy_if(results.begin(), results.end(), std::back_inserter(finals), [](const auto& r) { return r.isFinal; });
      ASSERT_EQ(finals.size(), 1u);
      EXPECT_EQ(finals.front().text, QStringLiteral("go forward ten meters"));
      // Dated in the stream the channel heard, not in what the decoder was given.
      EXPECT_GE(finals.front().range.start, lead.seconds - 0.6);
      // After a 5 s lead the start may lie between 4.4 and 5.6 s. Counting just the audio passed
      // to the decoder would date it too early.
      EXPECT_LE(finals.front().range.start, lead.seconds + 0.6);
    }
  }
}

TEST(SpeechAnalyzer, QuietChannelGivesTheDecoderNothingToHear) {
  for (const auto dbfs : {std::optional<double>(), std::optional<double>(-60.0), std::optional<double>(-40.0)}) {
    // -999 just labels digital silence in the trace; it is not used as a level.
    SCOPED_TRACE(dbfs.value_or(-999));
    auto gated = makeAnalyzer();
    ASSERT_NE(gated, nullptr);
    const auto quiet = noiseAt(20, dbfs);
    EXPECT_TRUE(analyzeAll(*gated, quiet, 320).empty());
    // With the gate on, the decoder gets no samples at all, yet mediaTime below still covers the
    // full 20 seconds.
    EXPECT_EQ(gated->samplesDecoded(), 0);
    EXPECT_DOUBLE_EQ(gated->mediaTime(), 20.0);

    SpeechAnalyzer::Options ungatedOptions;
    ungatedOptions.energyGate = false;
    auto ungated = makeAnalyzer(ungatedOptions);
    analyzeAll(*ungated, quiet, 320);
    // With the gate off the same audio is decoded in full: 20 s are 320000 samples. This shows
    // that the zero above comes from the gate.
    EXPECT_EQ(ungated->samplesDecoded(), static_cast<int64_t>(quiet.size()));
  }
}

TEST(SpeechAnalyzer, ShippedAndLibraryDecoderConfigurationsBothHearTheCommand) {
  const auto command = test::readSamples(test::goForwardRawPath());
  for (const auto* configuration : {&DecoderConfiguration::live(), &DecoderConfiguration::libraryDefault()}) {
    SCOPED_TRACE(configuration->name);
    SpeechAnalyzer::Options options;
    options.decoder = *configuration;
    auto analyzer = makeAnalyzer(options);
    ASSERT_NE(analyzer, nullptr);
    const auto results = analyzeAll(*analyzer, command, 320);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results.back().isFinal);
    // The last result is the one that finalize or the closing pause leaves, so it must hold the
    // whole command.
    EXPECT_EQ(results.back().text, QStringLiteral("go forward ten meters"));
  }
}

TEST(DecoderConfiguration, ShippedSetIsNamedAndMeasuredWithTheOthers) {
  const auto& live = DecoderConfiguration::live();
  EXPECT_FALSE(live.name.empty());
  EXPECT_FALSE(live.options.empty());
  const auto& candidates = DecoderConfiguration::candidates();
  ASSERT_FALSE(candidates.empty());
  // The library's own settings come first in the list, and the live set must be somewhere in it
  // too, so both are covered by the loop below.
  EXPECT_EQ(candidates.front(), DecoderConfiguration::libraryDefault());
  EXPECT_NE(std::find(candidates.begin(), candidates.end(), live), candidates.end());
  // Every option is one the library knows, with a value: a typo would make the decoder refuse to load.
  auto model = SpeechModelCatalog().installedModel(QStringLiteral("en_US"));
  ASSERT_TRUE(model.has_value());
  for (const auto& candidate : candidates) {
    SpeechAnalyzer::Options options;
    options.decoder = candidate;
    // Creating an analyzer loads the decoder with the candidate's options, so a rejected option
    // shows up here under the name of its set.
    EXPECT_TRUE(SpeechAnalyzer::create(*model, options).has_value()) << candidate.name;
  }
}
