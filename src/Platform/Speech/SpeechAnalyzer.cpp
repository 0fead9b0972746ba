/*
 * Turns a stream of samples into partial and final text. Samples given to analyze() pass the
 * energy gate, or skip it when it is off, and reach the decoder in chunks; the decoder's voice
 * activity opens and closes utterances. Positions count all samples given, not just those decoded,
 * so times stay on the caller's timeline. A decoder utterance is open from create() to the
 * destructor: ending one starts the next at once.
 */
#include "Platform/Speech/SpeechAnalyzer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

// Voice activity is read after each chunk, so the chunk size bounds how late an
// utterance boundary is seen. 100 ms keeps the per-call overhead negligible.
constexpr std::size_t kChunkSamples = SpeechAnalyzer::kSampleRate / 10;
// A partial hypothesis costs a search backtrace; four a second is plenty for a reader.
constexpr int64_t kPartialIntervalSamples = SpeechAnalyzer::kSampleRate / 4;

double seconds(int64_t samples) { return static_cast<double>(samples) / SpeechAnalyzer::kSampleRate; }

// The library logs every step of loading and decoding; its messages are of no use to
// users. Its log is one stream for the whole process, which a decoder given a log file
// ("-logfn") reopens and closes while other decoders write to it: it is switched off
// once, before the first decoder, and never touched again.
void silenceDecoderLog() {
  // Analysers may be created on several threads; call_once makes the later ones wait until the log
  // is off.
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace

// Ownership of the config and decoder passes to the analyser only at the last step, so each
// earlier failure frees what was built so far.
tl::expected<std::unique_ptr<SpeechAnalyzer>, SpeechAnalyzerError> SpeechAnalyzer::create(const SpeechModel& model,
                                                                                          Options options) {
  const QByteArray hmm = model.acousticModelDirectory.toLocal8Bit();
  const QByteArray lm = model.languageModelFile.toLocal8Bit();
  const QByteArray dict = model.dictionaryFile.toLocal8Bit();
  silenceDecoderLog();
  // These pointers borrow from the byte arrays above and from options, which must stay unchanged
  // until the parse is done.
  std::vector<const char*> arguments{"-hmm", hmm.constData(), "-lm", lm.constData(), "-dict", dict.constData()};
  for (const auto& [name, value] : options.decoder.options) {
    arguments.push_back(name.c_str());
    arguments.push_back(value.c_str());
  }
  // The final TRUE makes parsing strict, so an unknown option name fails here instead of being
  // ignored.
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                    const_cast<char**>(arguments.data()), TRUE);
  if (config == nullptr) {
    return tl::unexpected(SpeechAnalyzerError{SpeechAnalyzerError::Kind::decoderUnavailable,
                                              QStringLiteral("invalid model paths or decoder options for %1").arg(model.localeIdentifier)});
  }
  ps_decoder_t* decoder = ps_init(config);
  if (decoder == nullptr) {
    cmd_ln_free_r(config);
    return tl::unexpected(
        SpeechAnalyzerError{SpeechAnalyzerError::Kind::decoderUnavailable, model.localeIdentifier});
  }
  if (ps_start_utt(decoder) < 0) {
    ps_free(decoder);
    cmd_ln_free_r(config);
    return tl::unexpected(SpeechAnalyzerError{SpeechAnalyzerError::Kind::decoderUnavailable,
                                              QStringLiteral("cannot start an utterance")});
  }
  return std::unique_ptr<SpeechAnalyzer>(new SpeechAnalyzer(model, options, config, decoder));
}

SpeechAnalyzer::SpeechAnalyzer(const SpeechModel& model, Options options, cmd_ln_s* config, ps_decoder_s* decoder)
    : model_(model), options_(std::move(options)), config_(config), decoder_(decoder) {}

// The decoder goes before its config, and the utterance that is still open is ended first.
SpeechAnalyzer::~SpeechAnalyzer() {
  if (decoder_ != nullptr) {
    ps_end_utt(decoder_);
    ps_free(decoder_);
  }
  if (config_ != nullptr) cmd_ln_free_r(config_);
}

double SpeechAnalyzer::mediaTime() const { return seconds(samplesGiven_); }

// Empty between utterances, when no result is pending.
std::optional<MediaTimeRange> SpeechAnalyzer::volatileRange() const {
  if (!inUtterance_) return std::nullopt;
  return MediaTimeRange{utteranceStart_, mediaTime()};
}

// The floor only moves forward: after 5.0, a call with 3.0 leaves it at 5.0.
void SpeechAnalyzer::cancelAnalysis(double before) { analysisFloor_ = std::max(analysisFloor_, before); }

tl::expected<std::vector<SpeechAnalysisResult>, SpeechAnalyzerError> SpeechAnalyzer::analyze(
    std::span<const int16_t> samples) {
  std::vector<SpeechAnalysisResult> results;
  // Taken before the counter advances, this is where the buffer starts. mediaTime() then already
  // includes the whole buffer, so a 3200-sample first buffer gives results that end at 0.2 s, even
  // those from its first chunk.
  const int64_t position = samplesGiven_;
  samplesGiven_ += static_cast<int64_t>(samples.size());
  if (!options_.energyGate) {
    if (auto done = decode(samples, position, results); !done) return tl::unexpected(done.error());
    return results;
  }
  // The gate's callbacks cannot return an error, so the first one is kept here and turns the
  // remaining callbacks into no-ops.
  std::optional<SpeechAnalyzerError> failure;
  gate_.process(
      samples,
      [&](std::span<const int16_t> audio, int64_t at) {
        if (failure) return;
        if (auto done = decode(audio, at, results); !done) failure = done.error();
      },
      [&] {
        // The decoder hears nothing more until the next sound: what it heard is final.
        if (!failure && inUtterance_) endUtterance(results);
      });
  if (failure) return tl::unexpected(*failure);
  return results;
}

// Cuts the audio into chunks of at most 1600 samples: 4000 become 1600, 1600 and 800.
tl::expected<void, SpeechAnalyzerError> SpeechAnalyzer::decode(std::span<const int16_t> samples, int64_t position,
                                                               std::vector<SpeechAnalysisResult>& out) {
  while (!samples.empty()) {
    const auto chunk = samples.first(std::min(samples.size(), kChunkSamples));
    if (auto done = analyzeChunk(chunk, position, out); !done) return done;
    samples = samples.subspan(chunk.size());
    position += static_cast<int64_t>(chunk.size());
  }
  return {};
}

tl::expected<void, SpeechAnalyzerError> SpeechAnalyzer::analyzeChunk(std::span<const int16_t> chunk, int64_t position,
                                                                     std::vector<SpeechAnalysisResult>& out) {
  // The two FALSE flags ask for the search to run now and say that this chunk is not a whole
  // utterance.
  if (ps_process_raw(decoder_, chunk.data(), chunk.size(), FALSE, FALSE) < 0) {
    return tl::unexpected(
        SpeechAnalyzerError{SpeechAnalyzerError::Kind::decodingFailed, QStringLiteral("audio was refused")});
  }
  samplesDecoded_ += static_cast<int64_t>(chunk.size());
  const int64_t chunkEnd = position + static_cast<int64_t>(chunk.size());
  const bool inSpeech = ps_get_in_speech(decoder_) != 0;
  // The start is that of the chunk in which voice was first seen, so it is no finer than the chunk
  // size.
  if (inSpeech && !inUtterance_) {
    inUtterance_ = true;
    utteranceStart_ = seconds(position);
  }
  if (!inUtterance_) return {};
  if (!inSpeech) {
    endUtterance(out);
    return {};
  }
  // Checked once per chunk, so the real gap can be longer than 4000 samples: with full chunks,
  // 3200 is too few and the next partial comes after 4800.
  if (options_.partialResults && chunkEnd - lastPartialAt_ >= kPartialIntervalSamples) {
    lastPartialAt_ = chunkEnd;
    const QString hypothesis = currentHypothesis();
    // A hypothesis that has not changed is not reported again.
    if (!hypothesis.isEmpty() && hypothesis != lastPartial_) {
      lastPartial_ = hypothesis;
      partialReported_ = true;
      out.push_back(SpeechAnalysisResult{presentable(hypothesis), {utteranceStart_, mediaTime()}, false});
    }
  }
  return {};
}

// A second call in a row returns nothing, as the first has closed the utterance.
std::vector<SpeechAnalysisResult> SpeechAnalyzer::finalize() {
  std::vector<SpeechAnalysisResult> results;
  if (inUtterance_) endUtterance(results);
  return results;
}

// Callers check inUtterance_ first. The order matters: ending the utterance lets the decoder
// finish its pending audio, the text is read after that, and starting the next utterance discards
// it.
void SpeechAnalyzer::endUtterance(std::vector<SpeechAnalysisResult>& out) {
  ps_end_utt(decoder_);
  const QString text = currentHypothesis();
  // A final is reported whenever the utterance had text, or a partial result needs closing.
  if (!text.isEmpty() || partialReported_) {
    out.push_back(SpeechAnalysisResult{presentable(text), {utteranceStart_, mediaTime()}, true});
  }
  inUtterance_ = false;
  // Zero lets the next utterance report its first partial without waiting, once the stream is past
  // 4000 samples.
  lastPartialAt_ = 0;
  lastPartial_.clear();
  partialReported_ = false;
  ps_start_utt(decoder_);
}

// The decoder returns null when it has no hypothesis; callers see that as empty text.
QString SpeechAnalyzer::currentHypothesis() {
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(decoder_, &score);
  return hypothesis == nullptr ? QString() : QString::fromUtf8(hypothesis).simplified();
}

// Masking is applied only to text going out; lastPartial_ keeps the raw words for comparison.
QString SpeechAnalyzer::presentable(const QString& text) const {
  return options_.etiquetteReplacements ? mask_.apply(text) : text;
}

}  // namespace quorvel
