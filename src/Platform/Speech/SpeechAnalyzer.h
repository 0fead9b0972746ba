#pragma once

#include "Platform/Speech/DecoderConfiguration.h"
#include "Platform/Speech/EtiquetteMask.h"
#include "Platform/Speech/SpeechAnalyzerError.h"
#include "Platform/Speech/SpeechEnergyGate.h"
#include "Platform/Speech/SpeechModel.h"

#include <tl/expected.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace quorvel {

// Media time in seconds from the first sample given to the analyser.
struct MediaTimeRange {
  double start = 0;
  double end = 0;
  bool operator==(const MediaTimeRange&) const = default;
};

struct SpeechAnalysisResult {
  QString text;
  MediaTimeRange range;
  bool isFinal = false;
  bool operator==(const SpeechAnalysisResult&) const = default;
};

// One recognition over a stream of 16 kHz mono 16-bit audio, on PocketSphinx.
// While speech lasts it reports volatile (partial) results of the utterance under
// way; when voice activity ends, or finalize() is called, the utterance's final
// result. An energy gate ahead of the decoder keeps silence and room noise from
// it. Not thread-safe: one owner drives it.
class SpeechAnalyzer {
 public:
  static constexpr int kSampleRate = 16000;

  struct Options {
    bool partialResults = true;
    bool etiquetteReplacements = false;
    DecoderConfiguration decoder = DecoderConfiguration::live();
    bool energyGate = true;
  };

  static tl::expected<std::unique_ptr<SpeechAnalyzer>, SpeechAnalyzerError> create(const SpeechModel& model,
                                                                                    Options options);
  ~SpeechAnalyzer();
  SpeechAnalyzer(const SpeechAnalyzer&) = delete;
  SpeechAnalyzer& operator=(const SpeechAnalyzer&) = delete;

  // Feeds samples; returns the results they produced, in order.
  tl::expected<std::vector<SpeechAnalysisResult>, SpeechAnalyzerError> analyze(std::span<const int16_t> samples);

  // Ends the utterance under way, if any, and returns its final result.
  std::vector<SpeechAnalysisResult> finalize();

  // The audio whose results may still change: the utterance under way.
  std::optional<MediaTimeRange> volatileRange() const;

  // Audio before `before` is no longer needed. The decoder keeps no audio outside
  // the utterance under way, so this only records the point.
  void cancelAnalysis(double before);
  double analysisFloor() const { return analysisFloor_; }

  // Seconds of audio given so far.
  double mediaTime() const;
  // Samples the decoder itself has heard (the gate holds back silence and room noise).
  int64_t samplesDecoded() const { return samplesDecoded_; }

  const SpeechModel& model() const { return model_; }

 private:
  SpeechAnalyzer(const SpeechModel& model, Options options, cmd_ln_s* config, ps_decoder_s* decoder);
  tl::expected<void, SpeechAnalyzerError> decode(std::span<const int16_t> samples, int64_t position,
                                                 std::vector<SpeechAnalysisResult>& out);
  tl::expected<void, SpeechAnalyzerError> analyzeChunk(std::span<const int16_t> chunk, int64_t position,
                                                       std::vector<SpeechAnalysisResult>& out);
  void endUtterance(std::vector<SpeechAnalysisResult>& out);
  QString currentHypothesis();
  QString presentable(const QString& text) const;

  SpeechModel model_;
  Options options_;
  EtiquetteMask mask_;
  cmd_ln_s* config_ = nullptr;
  ps_decoder_s* decoder_ = nullptr;
  SpeechEnergyGate gate_;
  int64_t samplesGiven_ = 0;
  int64_t samplesDecoded_ = 0;
  bool inUtterance_ = false;     // voice activity seen since the last utterance start
  double utteranceStart_ = 0;
  QString lastPartial_;
  int64_t lastPartialAt_ = 0;  // samples given at the last partial hypothesis
  bool partialReported_ = false;
  double analysisFloor_ = 0;
};

}  // namespace quorvel
