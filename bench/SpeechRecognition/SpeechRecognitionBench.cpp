// Real-time factor (CPU seconds per audio second) and word error rate on the
// LibriVox clips of pocketsphinx-testdata: PocketSphinx driven directly (the
// baseline) beside the in-process recogniser fed through its audio source.
#include "Platform/Speech/RecordedSpeech.h"
#include "Platform/Speech/ModelAssetInventory.h"
#include "SpeechRecognition/RecordedAudioSource.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechRecognition/SpeechTestSupport.h"

#include <pocketsphinx.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <ctime>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct Clip {
  std::vector<int16_t> samples;
  QStringList reference;
};

std::vector<Clip> clips() {
  std::vector<Clip> out;
  QFile transcription(testDataDirectory() + "/librivox/transcription");
  if (!transcription.open(QIODevice::ReadOnly)) return out;
  static const QRegularExpression line(R"(^<s>\s*(.*?)\s*</s>\s*\((\S+)\))");
  for (const auto& raw : QString::fromUtf8(transcription.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const auto match = line.match(raw.trimmed());
    if (!match.hasMatch()) continue;
    auto samples = readSamples(testDataDirectory() + "/librivox/" + match.captured(2) + ".wav");
    samples.resize(samples.size() + 8000, 0);  // half a second of trailing silence
    out.push_back({std::move(samples), words(match.captured(1))});
  }
  return out;
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Measure {
  double cpu = 0;
  double audio = 0;
  QStringList reference, hypothesis;
  void print(const char* name) const {
    std::printf("%-28s RTF %.3f  WER %.1f%%  (%.1f s audio, %.1f s CPU)\n", name, cpu / audio,
                100 * wordErrorRate(reference, hypothesis), audio, cpu);
  }
};

// The library as its own continuous example drives it: 100 ms reads, voice-activity endpointing.
Measure direct(const std::vector<Clip>& all, const SpeechModel& model) {
  Measure m;
  for (const auto& clip : all) {
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModelDirectory.toLocal8Bit().constData(),
                                   "-lm", model.languageModelFile.toLocal8Bit().constData(), "-dict",
                                   model.dictionaryFile.toLocal8Bit().constData(), "-logfn", "/dev/null", nullptr);
    ps_decoder_t* ps = ps_init(config);
    const double start = cpuSeconds();
    ps_start_utt(ps);
    bool inUtterance = false;
    QStringList text;
    for (std::size_t at = 0; at < clip.samples.size(); at += 1600) {
      const auto n = std::min<std::size_t>(1600, clip.samples.size() - at);
      ps_process_raw(ps, clip.samples.data() + at, n, FALSE, FALSE);
      const bool speech = ps_get_in_speech(ps);
      if (speech) inUtterance = true;
      if (!speech && inUtterance) {
        ps_end_utt(ps);
        if (const char* hyp = ps_get_hyp(ps, nullptr)) text << QString::fromUtf8(hyp);
        ps_start_utt(ps);
        inUtterance = false;
      }
    }
    ps_end_utt(ps);
    if (const char* hyp = ps_get_hyp(ps, nullptr); hyp && inUtterance) text << QString::fromUtf8(hyp);
    m.cpu += cpuSeconds() - start;
    m.audio += clip.samples.size() / 16000.0;
    m.reference << clip.reference;
    m.hypothesis << words(text.join(' '));
    ps_free(ps);
    cmd_ln_free_r(config);
  }
  return m;
}

Measure throughRecognizer(const std::vector<Clip>& all) {
  Measure m;
  ActorRuntime runtime(1);
  for (const auto& clip : all) {
    auto log = std::make_shared<AudioSourceLog>();
    auto environment = SpeechRecognizerEnvironment::make(runtime, recordedInputs(RecordedInput(clip.samples), log));
    auto recognizer = makeSpeechRecognizer(SpeechEngine::apple26(false), environment);
    // Model loading is the same for both; only the run from start to end is timed.
    auto stream = await(runtime, recognizer->start(SpeechRecognizerConfiguration("bench", 0, QString("en_US"),
                                                                                  SpeechEngine::apple26(false))));
    const double start = cpuSeconds();
    const auto collected = collect(**stream);
    m.cpu += cpuSeconds() - start;
    m.audio += clip.samples.size() / 16000.0;
    m.reference << clip.reference;
    m.hypothesis << words(collected.finalText());
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  spdlog::set_level(spdlog::level::warn);
  const auto all = clips();
  const auto model = SpeechModelCatalog().installedModel("en_US");
  if (all.empty() || !model) {
    std::printf("pocketsphinx-testdata or pocketsphinx-en-us is missing\n");
    return 0;
  }
  const auto baseline = direct(all, *model);
  const auto ours = throughRecognizer(all);
  baseline.print("PocketSphinx directly");
  ours.print("apple-26 recogniser");
  std::printf("CPU overhead of the recogniser over the baseline: %+.1f%%\n",
              100 * ((ours.cpu / ours.audio) / (baseline.cpu / baseline.audio) - 1));
  return 0;
}
