// Real-time factor (CPU seconds per audio second) and word error rate of speech
// recognition on Debian's pocketsphinx-testdata recordings (the LibriVox clips, the
// "cards" set and goforward.raw):
// 1. the in-process recogniser against PocketSphinx driven directly, same decoder
//    configuration (the recogniser's own overhead);
// 2. a table of decoder configurations, each decoded the way the application
//    decodes (the energy gate, 20 ms capture buffers, a partial hypothesis four times
//    a second), and the one the rule picks: the fastest whose LibriVox word error
//    rate is within 3 points of the library default's;
// 3. word error rate with leading silence and room noise, gate on and off;
// 4. CPU of a channel that hears only silence or room noise, gate on and off.
// CPU is the minimum over rounds that visit every configuration in turn, so load
// from other programs that drifts during the run hits all of them alike.
//
// bench_speechrecognition [--quick]
#include "Logging/Logging.h"
#include "Platform/Speech/DecoderConfiguration.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "Platform/Speech/SpeechAnalyzer.h"
#include "SpeechRecognition/RecordedAudioSource.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechRecognition/SpeechTestSupport.h"

#include <pocketsphinx.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

constexpr int kRate = 16000;
constexpr std::size_t kCaptureBuffer = kRate / 50;  // what one capture callback delivers: 20 ms

struct Clip {
  std::vector<int16_t> samples;
  QStringList reference;
};

struct ClipSet {
  QString name;
  std::vector<Clip> clips;
};

// "<s> words </s> (id)" lines; each clip is <folder>/<id>.wav.
ClipSet transcribedSet(const QString& name, const QString& folder, const QString& transcription) {
  ClipSet set{name, {}};
  QFile file(testDataDirectory() + "/" + folder + "/" + transcription);
  if (!file.open(QIODevice::ReadOnly)) return set;
  static const QRegularExpression line(R"(^<s>\s*(.*?)\s*</s>\s*\((\S+)\))");
  for (const auto& raw : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const auto match = line.match(raw.trimmed());
    if (!match.hasMatch()) continue;
    auto samples = readSamples(testDataDirectory() + "/" + folder + "/" + match.captured(2) + ".wav");
    if (!samples.empty()) set.clips.push_back({std::move(samples), words(match.captured(1))});
  }
  return set;
}

std::vector<ClipSet> clipSets() {
  std::vector<ClipSet> sets{transcribedSet("LibriVox", "librivox", "transcription"),
                            transcribedSet("cards", "cards", "cards.transcription"),
                            ClipSet{"goforward", {}}};
  auto go = readSamples(goForwardRawPath());
  if (!go.empty()) sets[2].clips.push_back({std::move(go), words("go forward ten meters")});
  return sets;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Room noise: white noise at `dbfs`, the same every run.
std::vector<int16_t> roomNoise(double seconds, double dbfs, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, dbfs / 20.0));
  std::vector<int16_t> out(static_cast<std::size_t>(seconds * kRate));
  for (auto& s : out) s = static_cast<int16_t>(std::clamp(gauss(random), -32768.0, 32767.0));
  return out;
}

struct Lead {
  const char* name;
  double seconds;
  std::optional<double> noiseDbfs;  // none: digital silence
};

// The lead, then the clip; room noise runs on under the clip, as a room's would.
std::vector<int16_t> withLead(const std::vector<int16_t>& samples, const Lead& lead) {
  const auto leadSamples = static_cast<std::size_t>(lead.seconds * kRate);
  if (!lead.noiseDbfs) {
    std::vector<int16_t> out(leadSamples, 0);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
  }
  auto out = roomNoise(lead.seconds + static_cast<double>(samples.size()) / kRate, *lead.noiseDbfs);
  out.resize(leadSamples + samples.size(), 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    out[leadSamples + i] = static_cast<int16_t>(std::clamp(int{out[leadSamples + i]} + int{samples[i]}, -32768, 32767));
  }
  return out;
}

struct Decoded {
  double cpu = 0;
  double audio = 0;
  QStringList reference, hypothesis;
  int clips = 0, firstWordKept = 0;  // clips whose first word is the first word heard
  double wer() const { return 100.0 * wordErrorRate(reference, hypothesis); }
  double rtf() const { return audio > 0 ? cpu / audio : NAN; }
};

// Decodes a set's clips in order with one analyser, as a channel hearing them one
// after the other would: 20 ms buffers, then half a second of silence and the end
// of the audio after each clip.
std::optional<Decoded> decodeSet(const SpeechModel& model, const ClipSet& set, const SpeechAnalyzer::Options& options,
                                 const Lead& lead = {"none", 0, std::nullopt}) {
  auto analyzer = SpeechAnalyzer::create(model, options);
  if (!analyzer) return std::nullopt;
  Decoded out;
  for (const auto& clip : set.clips) {
    auto samples = withLead(clip.samples, lead);
    samples.resize(samples.size() + kRate / 2, 0);
    QStringList text;
    const double start = threadCpuSeconds();
    std::span<const int16_t> rest(samples);
    while (!rest.empty()) {
      const auto buffer = rest.first(std::min(rest.size(), kCaptureBuffer));
      if (auto results = (*analyzer)->analyze(buffer)) {
        for (const auto& r : *results) {
          if (r.isFinal) text << r.text;
        }
      }
      rest = rest.subspan(buffer.size());
    }
    for (const auto& r : (*analyzer)->finalize()) text << r.text;
    out.cpu += threadCpuSeconds() - start;
    out.audio += static_cast<double>(samples.size()) / kRate;
    out.reference << clip.reference;
    const auto heard = words(text.join(' '));
    out.hypothesis << heard;
    ++out.clips;
    if (!heard.isEmpty() && !clip.reference.isEmpty() && heard.front() == clip.reference.front()) ++out.firstWordKept;
  }
  return out;
}

SpeechAnalyzer::Options optionsFor(const DecoderConfiguration& configuration, bool gate = true) {
  SpeechAnalyzer::Options options;
  options.decoder = configuration;
  options.energyGate = gate;
  return options;
}

// PocketSphinx as its own continuous example drives it (100 ms reads, its voice-activity
// endpointing), with the recognisers' decoder configuration.
Decoded direct(const ClipSet& set, const SpeechModel& model) {
  Decoded m;
  const std::string hmm = model.acousticModelDirectory.toStdString(), lm = model.languageModelFile.toStdString(),
                    dict = model.dictionaryFile.toStdString();
  for (const auto& clip : set.clips) {
    auto samples = clip.samples;
    samples.resize(samples.size() + kRate / 2, 0);
    std::vector<const char*> arguments{"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null"};
    for (const auto& [name, value] : DecoderConfiguration::live().options) {
      arguments.push_back(name.c_str());
      arguments.push_back(value.c_str());
    }
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                      const_cast<char**>(arguments.data()), TRUE);
    ps_decoder_t* ps = ps_init(config);
    const double start = threadCpuSeconds();
    ps_start_utt(ps);
    bool inUtterance = false;
    QStringList text;
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
      const auto n = std::min<std::size_t>(1600, samples.size() - at);
      ps_process_raw(ps, samples.data() + at, n, FALSE, FALSE);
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
    m.cpu += threadCpuSeconds() - start;
    m.audio += samples.size() / double(kRate);
    m.reference << clip.reference;
    m.hypothesis << words(text.join(' '));
    ps_free(ps);
    cmd_ln_free_r(config);
  }
  return m;
}

// The in-process engine fed through its audio source, start to end of each clip.
Decoded throughRecognizer(const ClipSet& set) {
  Decoded m;
  ActorRuntime runtime(1);
  for (const auto& clip : set.clips) {
    auto samples = clip.samples;
    samples.resize(samples.size() + kRate / 2, 0);
    auto log = std::make_shared<AudioSourceLog>();
    auto environment = SpeechRecognizerEnvironment::make(runtime, recordedInputs(RecordedInput(samples), log));
    auto recognizer = makeSpeechRecognizer(SpeechEngine::apple26(false), environment);
    // Model loading is the same for both; only the run from start to end is timed.
    auto stream = await(runtime, recognizer->start(SpeechRecognizerConfiguration("bench", 0, QString("en_US"),
                                                                                  SpeechEngine::apple26(false))));
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    const double start = ts.tv_sec + ts.tv_nsec / 1e9;
    const auto collected = collect(**stream);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    m.cpu += ts.tv_sec + ts.tv_nsec / 1e9 - start;
    m.audio += samples.size() / double(kRate);
    m.reference << clip.reference;
    m.hypothesis << words(collected.finalText());
  }
  return m;
}

// CPU of an analyser that hears `samples` in capture buffers, in % of one core.
double listeningCpu(const SpeechModel& model, const std::vector<int16_t>& samples, bool gate) {
  auto analyzer = SpeechAnalyzer::create(model, optionsFor(DecoderConfiguration::live(), gate));
  if (!analyzer) return NAN;
  const double start = threadCpuSeconds();
  for (std::size_t at = 0; at < samples.size(); at += kCaptureBuffer) {
    (void)(*analyzer)->analyze(std::span<const int16_t>(samples).subspan(at, std::min(kCaptureBuffer, samples.size() - at)));
  }
  return 100.0 * (threadCpuSeconds() - start) / (static_cast<double>(samples.size()) / kRate);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  spdlog::set_level(spdlog::level::warn);
  for (const char* category : {"Apple Speech Channel", "Apple26SpeechRecognizer", "LocaleReservationManager",
                               "SFSpeechRecognizer", "Audio Input"}) {
    Logging::logger(category)->set_level(spdlog::level::warn);
  }
  const bool quick = argc > 1 && QString::fromUtf8(argv[1]) == QStringLiteral("--quick");
  const auto sets = clipSets();
  const auto model = SpeechModelCatalog().installedModel("en_US");
  if (sets[0].clips.empty() || sets[1].clips.empty() || sets[2].clips.empty() || !model) {
    std::printf("pocketsphinx-testdata or pocketsphinx-en-us is missing\n");
    return 0;
  }
  std::printf("cores: %u\n\n", std::thread::hardware_concurrency());

  // 1. Our overhead over the library, same configuration.
  {
    const auto baseline = direct(sets[0], *model);
    const auto ours = throughRecognizer(sets[0]);
    std::printf("LibriVox, decoder configuration \"%s\", a fresh decoder for every clip:\n",
                DecoderConfiguration::live().name.c_str());
    std::printf("  %-28s RTF %.3f  WER %5.1f%%\n", "PocketSphinx directly", baseline.rtf(), baseline.wer());
    std::printf("  %-28s RTF %.3f  WER %5.1f%%\n", "apple-26 recogniser", ours.rtf(), ours.wer());
    std::printf("  CPU of the recogniser against the library: %+.1f%%\n\n", 100 * (ours.rtf() / baseline.rtf() - 1));
  }

  // 2. The configuration table.
  const auto& candidates = DecoderConfiguration::candidates();
  const int rounds = quick ? 1 : 3;
  std::vector<std::vector<Decoded>> best(candidates.size());  // [configuration][set], least CPU over rounds
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      for (std::size_t s = 0; s < sets.size(); ++s) {
        auto decoded = decodeSet(*model, sets[s], optionsFor(candidates[c]));
        if (!decoded) {
          std::printf("cannot load the model with \"%s\"\n", candidates[c].name.c_str());
          return 1;
        }
        if (best[c].size() <= s) {
          best[c].push_back(*decoded);
        } else if (decoded->cpu < best[c][s].cpu) {
          best[c][s] = *decoded;
        }
      }
    }
  }
  std::printf("Decoder configurations (one decoder hears a set's clips in turn; energy gate, 20 ms buffers,\n"
              "partials every 250 ms; RTF the least of %d round(s)):\n",
              rounds);
  std::printf("  %-30s %-16s %-16s %s\n", "configuration", "LibriVox", "cards", "goforward");
  const double defaultWer = best[0][0].wer();
  std::size_t pick = 0;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    std::string options;
    for (const auto& [name, value] : candidates[c].options) options += name + " " + value + " ";
    if (options.empty()) options = "(none)";
    std::printf("  %-30s RTF %.3f %4.1f%%  RTF %.3f %4.1f%%  RTF %.3f \"%s\"\n      %s\n", candidates[c].name.c_str(),
                best[c][0].rtf(), best[c][0].wer(), best[c][1].rtf(), best[c][1].wer(), best[c][2].rtf(),
                qPrintable(best[c][2].hypothesis.join(' ')), options.c_str());
    if (best[c][0].wer() <= defaultWer + 3.0 && best[c][0].rtf() < best[pick][0].rtf()) pick = c;
  }
  const auto live = std::find(candidates.begin(), candidates.end(), DecoderConfiguration::live()) - candidates.begin();
  std::printf("Fastest within 3 WER points of the library default on LibriVox: \"%s\" (RTF %.2fx the default's)\n",
              candidates[pick].name.c_str(), best[pick][0].rtf() / best[0][0].rtf());
  std::printf("Shipped (DecoderConfiguration::live): \"%s\": RTF %.2fx the default's, WER %+.1f points\n\n",
              candidates[live].name.c_str(), best[live][0].rtf() / best[0][0].rtf(), best[live][0].wer() - defaultWer);

  // 3. Leading silence and room noise before every clip: the first word must survive the gate.
  const std::vector<Lead> leads{{"no lead", 0, std::nullopt},
                                {"3 s digital silence", 3, std::nullopt},
                                {"3 s room noise -60 dBFS", 3, -60.0},
                                {"3 s room noise -50 dBFS", 3, -50.0}};
  std::printf("Word error rate with a lead before every clip, room noise going on under the clip (\"%s\"),\n"
              "and the clips whose first word was heard first: LibriVox | cards | goforward\n",
              DecoderConfiguration::live().name.c_str());
  for (const auto& lead : leads) {
    for (const bool gate : {false, true}) {
      QStringList row;
      for (const auto& set : sets) {
        const auto decoded = decodeSet(*model, set, optionsFor(DecoderConfiguration::live(), gate), lead);
        row << (decoded ? QString::asprintf("%5.1f%% %d/%d", decoded->wer(), decoded->firstWordKept, decoded->clips)
                        : QStringLiteral("  -  "));
      }
      std::printf("  %-26s gate %-3s  %s\n", lead.name, gate ? "on" : "off", qPrintable(row.join(" | ")));
    }
  }

  // 4. A channel nobody speaks on.
  const double seconds = quick ? 20 : 60;
  std::printf("\nCPU of a channel hearing no speech for %.0f s (%% of one core), gate off -> on:\n", seconds);
  const std::vector<std::pair<const char*, std::vector<int16_t>>> quiet{
      {"digital silence", std::vector<int16_t>(static_cast<std::size_t>(seconds * kRate), 0)},
      {"room noise -60 dBFS", roomNoise(seconds, -60)},
      {"room noise -45 dBFS", roomNoise(seconds, -45)}};
  for (const auto& [name, samples] : quiet) {
    std::printf("  %-22s %6.3f%% -> %6.3f%%\n", name, listeningCpu(*model, samples, false),
                listeningCpu(*model, samples, true));
  }
  return 0;
}
