// Latency and CPU of local speech channels with real parts: SpeechClientManager and its
// ActiveChannels, the helper program over gRPC ("apple") or the in-process recogniser
// ("apple-26"), the Transcript, PulseAudio pipe sources fed pocketsphinx-testdata
// recordings in real time. The in-process path is the baseline; the report gives the
// helper path's added latency and CPU against it, measured in the same run.
//
// How each number is taken (printed with the report too):
// - End of utterance: the last 10 ms frame of the recording louder than -30 dB of its
//   loudest frame (and 4x its noise floor). One writer thread feeds every pipe in 10 ms
//   blocks paced by the steady clock, so the pipe never holds much. Right after the block
//   holding that sample is written we read the pipe's backlog (FIONREAD); the source reads
//   at the sample rate, so the sample leaves the pipe backlog-behind-it / rate later.
//   Final latency = arrival of the channel's last final entry - that moment. It contains
//   the recogniser's end-of-speech hangover, the same for both engines.
// - Result latency ("hook"): both recognisers log "result"/"received result" at debug just
//   before the result enters their stream. In process a sink on that logger takes the
//   time; a helper's stderr line reaches us under "Speech Client <port>" and carries the
//   helper's own timestamp (ms, same wall clock). Latency = Transcript::entryUpdated on the
//   main thread - that time; both ends are floored to the millisecond so the two paths
//   carry the same rounding. A helper's results pair with its channel's entries in order.
//   In-process results name no channel, so with several channels they pair with the
//   entries in global order: the mean is exact (it is sum of arrivals - sum of emissions),
//   percentiles are approximate.
// - CPU: this process (CLOCK_PROCESS_CPUTIME_ID, less the writer thread) plus every helper
//   (its process CPU clock, clock_getcpuclockid; the main thread sleeps between events
//   while it waits), over the window in which every channel
//   hears speech (writer start to the first end of utterance); as % of one core per
//   channel. "Run" CPU also counts start-up and the helpers relaunched after each final
//   (getrusage RUSAGE_CHILDREN once they are reaped), per channel per second of audio.
//   "Per s of speech" is the round's CPU whatever share of the machine the run gets: this
//   process (less the writer) and its helpers from the first block written until every
//   final is in, per second of recorded speech the channels heard (with the pre-roll,
//   tail and final of every utterance, which weigh heavily against 1-3 s clips).
// - Ready: a channel counts as started when its status says its model is loaded (it captures
//   while the model loads, holding what it hears). A capacity step first plays one recording to
//   every channel from the moment all capture (start-up: time until every model is loaded, the
//   latency of that speech), then runs its round with every model loaded (steady state).
// - Capacity: one round per step of the ladder 16, 32, 48, 56, ... 96 channels, each engine, until
//   the final latency p95 passes 1.5 s, a final is missing, 3.5 minutes pass (a step under way
//   finishes; both engines together stay within about 8 minutes) or the machine
//   would drop below 4 GB available. After the round every pipe gets steady room noise
//   for 6 s; "silent" CPU is that of the last 3 s, and memory (VmRSS and PSS of this
//   process and its helpers, less this process's before the channels) is read then.
#include "../support/BenchPreconditions.h"
#include "AudioUtility/PulseFixture.h"
#include "Channels/SpeechClientManager.h"
#include "Logging/Logging.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "SpeechClient/SpeechClient.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"
#include "Transcript/Transcript.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QTimer>

#include <spdlog/sinks/base_sink.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 16000;
constexpr std::size_t kBlock = kRate / 100;  // 10 ms
constexpr double kLeadSeconds = 0.5;
constexpr double kTailSeconds = 2.5;
constexpr std::uint16_t kPortBase = 41000;
constexpr std::uint16_t kPortCount = 1100;  // every helper start takes a new port; the capacity run starts hundreds

using WallClock = std::chrono::system_clock;

double nowMs() {
  return std::chrono::duration<double, std::milli>(WallClock::now().time_since_epoch()).count();
}

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU a helper has used so far, or -1 once it is gone.
double processCpuSeconds(pid_t pid) {
  clockid_t clock{};
  if (clock_getcpuclockid(pid, &clock) != 0) return -1;
  return cpuSeconds(clock);
}

// "VmRSS" or "Pss" of a process in kB, from /proc; 0 when it is gone.
double memoryKb(pid_t pid, const char* file, const char* field) {
  QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const auto& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).simplified().split(' ').value(0).toDouble();
  }
  return 0;
}

// Waits for `condition` with the main thread asleep between events (a timer re-checks it
// every 20 ms), so the wait itself costs no CPU in the windows that are measured, and an
// entry is still taken the moment its queued call arrives.
bool waitBlocking(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  QTimer tick;
  tick.start(20);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The processors this process may run on (taskset, cpusets), which is what the channels get.
unsigned availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return std::thread::hardware_concurrency();
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// MemAvailable of the machine in kB.
double availableMemoryKb() {
  QFile info(QStringLiteral("/proc/meminfo"));
  if (!info.open(QIODevice::ReadOnly)) return 0;
  for (const auto& line : info.readAll().split('\n')) {
    if (line.startsWith("MemAvailable:")) return line.mid(13).simplified().split(' ').value(0).toDouble();
  }
  return 0;
}

// Steady room noise (about -60 dBFS, near-Gaussian), the same every run.
std::vector<int16_t> roomNoise(std::size_t samples) {
  std::vector<int16_t> out(samples);
  std::uint32_t state = 12345;
  for (auto& s : out) {
    double sum = 0;
    for (int i = 0; i < 12; ++i) {
      state = state * 1664525u + 1013904223u;
      sum += (state >> 8) / double(1u << 24);
    }
    s = static_cast<int16_t>((sum - 6.0) * 32.8);
  }
  return out;
}

struct Recording {
  QString name;
  std::vector<int16_t> samples;
  std::size_t speechEnd = 0;  // one past the last speech sample
};

std::size_t speechEndOf(const std::vector<int16_t>& samples) {
  std::vector<double> rms;
  for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
    double sum = 0;
    for (std::size_t i = at; i < at + kBlock; ++i) sum += double(samples[i]) * samples[i];
    rms.push_back(std::sqrt(sum / kBlock));
  }
  if (rms.empty()) return samples.size();
  auto sorted = rms;
  std::sort(sorted.begin(), sorted.end());
  const double floor = sorted[sorted.size() / 10];
  const double threshold = std::max(sorted.back() * 0.0316, floor * 4);
  for (std::size_t f = rms.size(); f-- > 0;) {
    if (rms[f] > threshold) return (f + 1) * kBlock;
  }
  return samples.size();
}

std::vector<Recording> recordings() {
  const QString data = testDataDirectory();
  const QStringList files{QStringLiteral("goforward.raw"),
                          QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0880.wav"),
                          QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0930.wav"),
                          QStringLiteral("cards/001.wav"),
                          QStringLiteral("cards/002.wav"),
                          QStringLiteral("cards/003.wav")};
  std::vector<Recording> out;
  for (const auto& file : files) {
    auto samples = readSamples(data + QLatin1Char('/') + file);
    if (samples.empty()) continue;
    Recording r{file.section(QLatin1Char('/'), -1), {}, 0};
    const auto lead = static_cast<std::size_t>(kLeadSeconds * kRate);
    r.samples.assign(lead, 0);
    r.samples.insert(r.samples.end(), samples.begin(), samples.end());
    r.speechEnd = lead + speechEndOf(samples);
    r.samples.resize(r.samples.size() + static_cast<std::size_t>(kTailSeconds * kRate), 0);
    out.push_back(std::move(r));
  }
  return out;
}

// A pipe source written in paced blocks (PipeSource writes whole buffers on threads of
// its own, which leaves no way to see what the pipe still holds).
class PacedPipe {
 public:
  explicit PacedPipe(QString name) : name_(std::move(name)) {
    fifo_ = QDir::temp().filePath(name_ + QStringLiteral(".fifo"));
    const auto out = pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                            QStringLiteral("source_name=") + name_, QStringLiteral("file=") + fifo_,
                            QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(kRate),
                            QStringLiteral("channels=1")});
    if (out) module_ = out->trimmed().toInt();
    if (module_ >= 0) fd_ = ::open(fifo_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
  }
  ~PacedPipe() {
    if (module_ >= 0) pactl({QStringLiteral("unload-module"), QString::number(module_)});
    if (fd_ >= 0) ::close(fd_);
    ::unlink(fifo_.toLocal8Bit().constData());
  }
  PacedPipe(const PacedPipe&) = delete;
  PacedPipe& operator=(const PacedPipe&) = delete;

  bool ok() const { return fd_ >= 0; }
  const QString& name() const { return name_; }
  // Bytes written but not yet read by the source.
  int backlog() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
  }
  // Writes what the pipe takes now; returns how many samples went in.
  std::size_t write(const int16_t* samples, std::size_t count) {
    const ssize_t n = ::write(fd_, samples, count * sizeof(int16_t));
    return n > 0 ? static_cast<std::size_t>(n) / sizeof(int16_t) : 0;
  }

 private:
  QString name_;
  QString fifo_;
  int module_ = -1;
  int fd_ = -1;
};

// How many record streams each of the given sources has open (one pactl round for all).
std::map<QString, int> recordStreams(const std::vector<std::unique_ptr<PacedPipe>>& pipes) {
  std::map<QString, int> counts;
  const auto sources = pactl({QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short")});
  const auto outputs = pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")});
  if (!sources || !outputs) return counts;
  std::map<QString, QString> nameOfIndex;
  for (const auto& line : sources->split('\n', Qt::SkipEmptyParts)) {
    const auto fields = line.split('\t');
    if (fields.size() > 1) nameOfIndex[fields[0]] = fields[1];
  }
  for (const auto& pipe : pipes) counts[pipe->name()] = 0;
  for (const auto& line : outputs->split('\n', Qt::SkipEmptyParts)) {
    const auto fields = line.split('\t');
    if (fields.size() > 1 && nameOfIndex.contains(fields[1])) ++counts[nameOfIndex[fields[1]]];
  }
  return counts;
}

// Recogniser results as their loggers report them: in process (key 0) or per helper port.
class ResultLog {
 public:
  void add(int key, double ms) {
    std::lock_guard lock(mutex_);
    times_[key].push_back(std::floor(ms));
  }
  std::map<int, std::vector<double>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(times_, {});
  }
 private:
  std::mutex mutex_;
  std::map<int, std::vector<double>> times_;
};

class InProcessResultSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit InProcessResultSink(ResultLog& log) : log_(log) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.starts_with("received result:") || text.starts_with("result:")) {
      log_.add(0, std::chrono::duration<double, std::milli>(msg.time.time_since_epoch()).count());
    }
  }
  void flush_() override {}

 private:
  ResultLog& log_;
};

// A helper's stderr lines as the speech client logs them: "<date> <time.ms> debug
// [Apple Speech Channel] result: <private>"; the helper's own time is taken.
class HelperResultSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  HelperResultSink(ResultLog& log, int port) : log_(log), port_(port) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.size() < 23 || text.find("[Apple Speech Channel] result:") == std::string_view::npos) return;
    const auto when = QDateTime::fromString(QString::fromUtf8(text.data(), 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (when.isValid()) log_.add(port_, static_cast<double>(when.toMSecsSinceEpoch()));
  }
  void flush_() override {}

 private:
  ResultLog& log_;
  int port_;
};

struct Arrival {
  QUuid channel;
  bool inProgress;
  double ms;
};

struct Stats {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  void add(const Stats& other) { values.insert(values.end(), other.values.begin(), other.values.end()); }
  double mean() const {
    return values.empty() ? NAN : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  }
  double quantile(double q) const {
    if (values.empty()) return NAN;
    auto sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * (sorted.size() - 1) + 0.5))];
  }
  QString text() const {
    return QString::asprintf("%7.1f %7.1f %7.1f %7.1f %4zu", mean(), quantile(0.5), quantile(0.95),
                             values.empty() ? NAN : *std::max_element(values.begin(), values.end()), values.size());
  }
};

struct Outcome {
  Stats final;        // end of utterance -> final entry
  Stats hook;         // recogniser result -> entry, every result
  Stats hookPartial;  // the same, partial results only
  double steadyCpu = 0, steadyWall = 0;  // CPU seconds over the all-hear-speech windows, and their length
  double runCpu = 0, audioSeconds = 0;
  int rounds = 0, missingFinals = 0, extraFinals = 0, unpaired = 0;
  Stats backlogMs;  // pipe backlog at the end of utterance
  double speakingCpu = 0, speechSeconds = 0;  // CPU from the first block written until every final is in, and
                                              // the seconds of recorded speech the channels heard in that time
  double quietCpu = 0, quietWall = 0;  // CPU seconds while every channel hears room noise only, and how long
  double rssKb = 0, pssKb = 0;          // memory the channels added (this process and its helpers)
  // Start-up (first round): from configuring the channels until every one captures, and until every
  // model is loaded; speech played from the moment all capture, heard while the models load.
  double captureSeconds = NAN, startSeconds = NAN;
  Stats startupFinal;
  int startupMissing = 0;
};

// Pairs emissions with arrivals in order, from the start.
void pair(std::vector<double> emitted, std::vector<Arrival> arrived, Outcome& out) {
  std::sort(emitted.begin(), emitted.end());
  std::sort(arrived.begin(), arrived.end(), [](const auto& a, const auto& b) { return a.ms < b.ms; });
  const auto n = std::min(emitted.size(), arrived.size());
  out.unpaired += static_cast<int>(std::max(emitted.size(), arrived.size()) - n);
  for (std::size_t i = 0; i < n; ++i) {
    const double latency = std::floor(arrived[i].ms) - emitted[i];
    out.hook.add(latency);
    if (arrived[i].inProgress) out.hookPartial.add(latency);
  }
}

// Writes each channel's recording into its pipe in 10 ms blocks paced by the steady clock.
// speechEndMs[i] becomes the moment channel i's last speech sample leaves its pipe;
// `afterBlock` runs on the writing thread after each block.
void playPaced(const std::vector<std::unique_ptr<PacedPipe>>& pipes, const std::vector<const Recording*>& plays,
               std::vector<std::atomic<double>>& speechEndMs, Stats& backlogMs,
               const std::function<void()>& afterBlock) {
  const std::size_t channelCount = plays.size();
  std::vector<std::size_t> position(channelCount, 0);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t block = 0;; ++block) {
    std::this_thread::sleep_until(start + block * 10ms);
    bool more = false;
    for (std::size_t i = 0; i < channelCount; ++i) {
      const auto& samples = plays[i]->samples;
      auto& at = position[i];
      if (at >= samples.size()) continue;
      const std::size_t goal = std::min(samples.size(), (block + 1) * kBlock);
      const std::size_t before = at;
      while (at < goal) {
        const auto n = pipes[i]->write(samples.data() + at, goal - at);
        if (n > 0) {
          at += n;
        } else if (at >= plays[i]->speechEnd) {
          at = goal;  // a source nobody records any more is not read: its trailing silence is dropped
        } else {
          break;  // full: the rest goes with the next block
        }
      }
      if (before < plays[i]->speechEnd && at >= plays[i]->speechEnd) {
        // The pipe still holds `backlog` bytes, of which the last (at - speechEnd)
        // samples follow the end of speech; the source reads at the sample rate.
        const double t = nowMs();
        const double ahead = pipes[i]->backlog() / 2.0 - double(at - plays[i]->speechEnd);
        speechEndMs[i] = t + std::max(0.0, ahead) * 1000.0 / kRate;
        backlogMs.add(std::max(0.0, ahead) * 1000.0 / kRate);
      }
      more = more || at < samples.size();
    }
    afterBlock();
    if (!more || std::chrono::steady_clock::now() > start + 60s) break;
  }
}

// Waits, asleep between events, until every channel has a final after its end of speech or
// nothing more comes; `tick` runs at each wake-up.
void waitForFinals(const QList<CommunicationChannel>& channels, const std::vector<Arrival>& arrivals,
                   const std::vector<std::atomic<double>>& speechEndMs, const std::atomic<bool>& written,
                   const std::function<void()>& tick) {
  auto finalsAfterEnd = [&] {
    for (int i = 0; i < channels.size(); ++i) {
      const auto id = channels[i].id;
      const bool has = std::any_of(arrivals.begin(), arrivals.end(), [&](const Arrival& a) {
        const double end = speechEndMs[i];
        return a.channel == id && !a.inProgress && !std::isnan(end) && a.ms >= end;
      });
      if (!has) return false;
    }
    return true;
  };
  // Nothing more comes: every result is in well before this much quiet after the writing.
  // (A final may come before the end of speech as measured here, when the decoder takes
  // a quiet breath after the last word for silence.)
  double writtenAtMs = NAN;
  auto nothingMoreComes = [&] {
    if (std::isnan(writtenAtMs)) writtenAtMs = nowMs();
    const double last = arrivals.empty() ? writtenAtMs : std::max(writtenAtMs, arrivals.back().ms);
    return nowMs() - last > 8000;
  };
  waitBlocking(
      [&] {
        tick();
        return written.load() && (finalsAfterEnd() || nothingMoreComes());
      },
      60s);
}

// Each channel's last final against its end of speech; returns how many channels have none.
int addFinals(const QList<CommunicationChannel>& channels, const std::vector<Arrival>& arrivals,
              const std::vector<std::atomic<double>>& speechEndMs, Stats& finalLatency, int& extraFinals) {
  int missing = 0;
  for (int i = 0; i < channels.size(); ++i) {
    const auto id = channels[i].id;
    std::vector<double> finals;
    for (const auto& a : arrivals) {
      if (a.channel == id && !a.inProgress) finals.push_back(a.ms);
    }
    if (finals.empty() || std::isnan(speechEndMs[i])) {
      ++missing;
      // A channel far behind loses its oldest buffers (the streams keep the newest): say which it was.
      std::printf("           (channel %d: %s, %zd entries)\n", i + 1,
                  std::isnan(speechEndMs[i]) ? "its source stopped reading before the end of speech" : "no final entry",
                  std::count_if(arrivals.begin(), arrivals.end(), [&](const Arrival& a) { return a.channel == id; }));
      continue;
    }
    if (finals.size() > 1) extraFinals += static_cast<int>(finals.size() - 1);
    finalLatency.add(finals.back() - speechEndMs[i]);
  }
  return missing;
}

class Bench {
 public:
  void setModelLoads(std::size_t count) { modelLoads_ = count; }

  Bench(std::vector<Recording> recordings) : recordings_(std::move(recordings)) {
    auto inProcess = Logging::logger("Apple Speech Channel");
    inProcess->sinks().push_back(std::make_shared<InProcessResultSink>(results_));
    for (int port = kPortBase; port < kPortBase + kPortCount; ++port) {
      Logging::logger("Speech Client " + std::to_string(port))
          ->sinks()
          .push_back(std::make_shared<HelperResultSink>(results_, port));
    }
  }

  // `quietSeconds` > 0: after the last round every channel hears only room noise for
  // that long; the CPU of its second half and the memory in use are measured.
  // `startupSpeech`: before the rounds, every channel hears one recording from the moment all
  // capture, while their models load; its latency and the time until every model is loaded are
  // the start-up figures, apart from the rounds' steady state.
  std::optional<Outcome> run(const SpeechEngine& engine, int channelCount, int rounds, double quietSeconds = 0,
                             bool startupSpeech = false) {
    Outcome out;
    // Heap that earlier runs freed goes back to the system first, or the new channels would
    // reuse it unseen and their memory would look smaller than it is.
    malloc_trim(0);
    const double selfRssBefore = memoryKb(getpid(), "status", "VmRSS");
    const double selfPssBefore = memoryKb(getpid(), "smaps_rollup", "Pss");
    std::vector<std::unique_ptr<PacedPipe>> pipes;
    QList<CommunicationChannel> channels;
    for (int i = 0; i < channelCount; ++i) {
      pipes.push_back(std::make_unique<PacedPipe>(uniqueName(QStringLiteral("quorvel_bench_"))));
      if (!pipes.back()->ok()) {
        std::printf("cannot load a pipe source\n");
        return std::nullopt;
      }
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = QStringLiteral("Channel %1").arg(i + 1);
      channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
      AudioDeviceDescriptor device;
      device.identifier = pipes.back()->name();
      device.name = device.identifier;
      device.inputChannels.emplace_back(0, std::nullopt, 0);
      LocalAudioSource source;
      source.device = device;
      source.channel = AudioChannelDescriptor(0, std::nullopt, 0);
      channel.source = source;
      channels.push_back(channel);
    }

    // As the application: one actor thread per core, on which in-process recognition decodes.
    ActorRuntime runtime(std::max(4u, std::thread::hardware_concurrency()));
    SpeechClient::Options options;
    options.helperPath = QStringLiteral(QUORVEL_BIN_DIR "/") + QLatin1String(SpeechClient::kHelperName);
    auto recognizers = SpeechRecognizerEnvironment::make(runtime, nullptr);
    if (modelLoads_ > 0) recognizers->modelLoads = StartGate::create(modelLoads_);
    auto context = std::make_shared<SpeechChannelContext>(SpeechChannelContext{
        runtime, recognizers, options,
        PortUtility::PortRange{kPortBase, static_cast<std::uint16_t>(kPortBase + kPortCount - 1)}});
    Transcript transcript;
    auto manager = std::make_unique<SpeechClientManager>(transcript, context);

    std::vector<Arrival> arrivals;
    QObject::connect(&transcript, &Transcript::entryUpdated, [&](const TranscriptEntryPtr& entry) {
      arrivals.push_back({entry->channelID(), entry->inProgress(), nowMs()});
    });

    const bool helpers = engine.requiresSubprocess();
    const double runCpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double childrenStart = childrenCpuSeconds();
    double helpersBefore = 0;  // CPU of helpers alive when the run began, which RUSAGE_CHILDREN will count
    double writerCpu = 0;
    bool first = true;

    // Every channel runs with its model loaded (as its status says; the capture opens while
    // the model loads), or, with `model` false, every channel captures.
    auto allModelsLoaded = [&] {
      const auto statuses = manager->channelStatuses();
      return statuses.size() == static_cast<std::size_t>(channels.size()) &&
             std::all_of(statuses.begin(), statuses.end(), [](const auto& s) {
               return s.second.state == ActiveChannelState::running && s.second.modelReady;
             });
    };
    auto everyChannel = [&](std::uint64_t passes, bool model) {
      if (manager->completedPasses() <= passes) return false;
      const auto statuses = manager->channelStatuses();
      if (statuses.size() != static_cast<std::size_t>(channels.size())) return false;
      for (const auto& [id, status] : statuses) {
        if (status.state != ActiveChannelState::running || (helpers && !status.helperPid)) return false;
        if (model && !status.modelReady) return false;
      }
      const auto streams = recordStreams(pipes);
      return std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s.second == 1; });
    };
    auto reportNotStarted = [&](const char* when, const char* what) {
      std::printf("  %s: channels did not all %s\n", when, what);
      for (const auto& [id, status] : manager->channelStatuses()) {
        std::printf("    %s: %s%s %s\n", qPrintable(id.toString()), qPrintable(toString(status.state)),
                    status.modelReady ? " (model loaded)" : "", qPrintable(status.error.value_or(QString())));
      }
    };

    if (startupSpeech) {
      const auto passes = manager->completedPasses();
      const auto configuredAt = std::chrono::steady_clock::now();
      auto sinceConfigured = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - configuredAt).count();
      };
      manager->setSpeechClients(channels, LocaleIdentifier{QStringLiteral("en_US")}, engine, std::nullopt);
      if (!waitUntil([&] { return everyChannel(passes, false); }, 60s)) {
        reportNotStarted("start-up", "start capturing");
      } else {
        out.captureSeconds = sinceConfigured();
        arrivals.clear();
        std::vector<const Recording*> plays;
        for (int i = 0; i < channelCount; ++i) plays.push_back(&recordings_[i % recordings_.size()]);
        std::vector<std::atomic<double>> speechEndMs(channelCount);
        for (auto& end : speechEndMs) end = NAN;
        std::atomic<bool> written{false};
        Stats backlog;
        std::thread writer([&] {
          playPaced(pipes, plays, speechEndMs, backlog, [] {});
          written = true;
        });
        auto noteLoaded = [&] {
          if (std::isnan(out.startSeconds) && allModelsLoaded()) out.startSeconds = sinceConfigured();
        };
        waitForFinals(channels, arrivals, speechEndMs, written, noteLoaded);
        // Finals still to come once the last models are in belong to the start-up.
        if (std::isnan(out.startSeconds) && waitUntil(allModelsLoaded, 60s)) noteLoaded();
        waitForFinals(channels, arrivals, speechEndMs, written, [] {});
        writer.join();
        spinEventLoop(500ms);  // late results still count
        int extra = 0;
        out.startupMissing = addFinals(channels, arrivals, speechEndMs, out.startupFinal, extra);
        if (std::isnan(out.startSeconds)) reportNotStarted("start-up", "load their models");
      }
    }

    for (int round = 0; round < rounds; ++round) {
      // "apple" ends each helper after its final; a refresh brings stopped channels back.
      const auto passes = manager->completedPasses();
      const auto configuredAt = std::chrono::steady_clock::now();
      manager->setSpeechClients(channels, LocaleIdentifier{QStringLiteral("en_US")}, engine, std::nullopt);
      if (!waitUntil([&] { return everyChannel(passes, true); }, 60s)) {
        reportNotStarted(qPrintable(QStringLiteral("round %1").arg(round + 1)), "capture with their models loaded");
        continue;
      }
      if (round == 0 && !startupSpeech) {
        out.startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - configuredAt).count();
      }
      const auto statuses = manager->channelStatuses();
      std::map<QUuid, int> portOf;
      std::vector<pid_t> pids;
      for (const auto& [id, status] : statuses) {
        if (status.port) portOf[id] = *status.port;
        if (status.helperPid) pids.push_back(*status.helperPid);
      }
      if (first) {
        for (auto pid : pids) helpersBefore += std::max(0.0, processCpuSeconds(pid));
        first = false;
      }
      spinEventLoop(300ms);  // capture settles; nothing from before the round is counted
      arrivals.clear();
      results_.take();

      // Channel i plays recording (i + round) mod K.
      std::vector<const Recording*> plays;
      for (int i = 0; i < channelCount; ++i) plays.push_back(&recordings_[(i + round) % recordings_.size()]);
      // Written by the writer thread, read by the wait below.
      std::vector<std::atomic<double>> speechEndMs(channelCount);
      for (auto& end : speechEndMs) end = NAN;
      std::atomic<bool> written{false};
      double windowCpu = 0, windowWall = 0, thisWriterCpu = 0;
      // The CPU the round costs: this process and every helper, which may end after its final,
      // so its clock is read while the round runs and the last reading counts.
      const double selfStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      std::vector<double> helperStart, helperLast;
      for (auto pid : pids) helperStart.push_back(processCpuSeconds(pid));
      helperLast = helperStart;
      auto readHelpers = [&] {
        for (std::size_t p = 0; p < pids.size(); ++p) {
          const double now = processCpuSeconds(pids[p]);
          if (now >= 0) helperLast[p] = now;
        }
      };
      std::atomic<double> writerClockStart{0};
      std::thread writer([&] {
        const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        writerClockStart = threadStart;
        const double wallStart = nowMs();
        bool windowClosed = false;
        playPaced(pipes, plays, speechEndMs, out.backlogMs, [&] {
          if (!windowClosed && std::any_of(speechEndMs.begin(), speechEndMs.end(), [](const auto& v) { return !std::isnan(v.load()); })) {
            windowClosed = true;
            double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - selfStart;
            for (std::size_t p = 0; p < pids.size(); ++p) {
              const double now = processCpuSeconds(pids[p]);
              if (now >= 0 && helperStart[p] >= 0) cpu += now - helperStart[p];
            }
            const double writerSoFar = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
            windowCpu = cpu - writerSoFar;
            windowWall = (nowMs() - wallStart) / 1000.0;
          }
        });
        thisWriterCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        written = true;
      });

      // Done when every channel has a final after its end of speech, or nothing more comes.
      waitForFinals(channels, arrivals, speechEndMs, written, readHelpers);
      readHelpers();
      // The writer's CPU is the bench's, not the channels'.
      clockid_t writerClock{};
      const double writerAtFinals =
          pthread_getcpuclockid(writer.native_handle(), &writerClock) == 0 ? cpuSeconds(writerClock) - writerClockStart : 0;
      const double selfAtFinals = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      writer.join();
      double roundCpu = selfAtFinals - selfStart - writerAtFinals;
      for (std::size_t p = 0; p < pids.size(); ++p) {
        if (helperStart[p] >= 0) roundCpu += helperLast[p] - helperStart[p];
      }
      out.speakingCpu += roundCpu;
      for (const auto* play : plays) {
        out.speechSeconds += (play->speechEnd - static_cast<std::size_t>(kLeadSeconds * kRate)) / double(kRate);
      }
      spinEventLoop(500ms);  // late results still count
      writerCpu += thisWriterCpu;
      out.steadyCpu += windowCpu;
      out.steadyWall += windowWall;
      for (const auto* play : plays) out.audioSeconds += play->samples.size() / double(kRate) / channelCount;
      ++out.rounds;

      out.missingFinals += addFinals(channels, arrivals, speechEndMs, out.final, out.extraFinals);
      auto emitted = results_.take();
      if (helpers) {
        for (const auto& channel : channels) {
          std::vector<Arrival> mine;
          for (const auto& a : arrivals) {
            if (a.channel == channel.id) mine.push_back(a);
          }
          const auto port = portOf.find(channel.id);
          pair(port == portOf.end() ? std::vector<double>{} : emitted[port->second], mine, out);
        }
      } else {
        pair(emitted[0], arrivals, out);
      }
    }

    if (quietSeconds > 0) {
      measureQuiet(manager->channelStatuses(), pipes, quietSeconds, selfRssBefore, selfPssBefore, out);
    }

    manager->stopAllActiveClients(std::chrono::steady_clock::now() + 3s);
    manager.reset();
    out.runCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - runCpuStart - writerCpu +
                 (childrenCpuSeconds() - childrenStart) - helpersBefore;
    return out;
  }

 private:
  // Room noise into every pipe, paced in real time; CPU over the second half (the
  // first lets the recognisers finish and go quiet), and the memory in use.
  void measureQuiet(const std::map<QUuid, ActiveChannelStatus>& statuses,
                    const std::vector<std::unique_ptr<PacedPipe>>& pipes, double seconds, double selfRssBefore,
                    double selfPssBefore, Outcome& out) {
    std::vector<pid_t> pids;
    for (const auto& [id, status] : statuses) {
      if (status.helperPid) pids.push_back(*status.helperPid);
    }
    const auto noise = roomNoise(kBlock);
    auto cpuNow = [&] {
      double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      for (auto pid : pids) cpu += std::max(0.0, processCpuSeconds(pid));
      return cpu;
    };
    double windowCpu = 0, windowWall = 0;
    std::thread writer([&] {
      const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      const auto start = std::chrono::steady_clock::now();
      const auto blocks = static_cast<std::size_t>(seconds * 100);
      double cpuStart = 0, wallStart = 0, writerAtStart = 0;
      for (std::size_t block = 0; block < blocks; ++block) {
        std::this_thread::sleep_until(start + block * 10ms);
        if (block == blocks / 2) {
          cpuStart = cpuNow();
          wallStart = nowMs();
          writerAtStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        }
        for (const auto& pipe : pipes) pipe->write(noise.data(), noise.size());
      }
      const double writer = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
      windowCpu = cpuNow() - cpuStart - (writer - writerAtStart);
      windowWall = (nowMs() - wallStart) / 1000.0;
    });
    writer.join();  // nothing reaches the main thread from channels hearing only noise
    out.quietCpu = windowCpu;
    out.quietWall = windowWall;
    double rss = memoryKb(getpid(), "status", "VmRSS") - selfRssBefore;
    double pss = memoryKb(getpid(), "smaps_rollup", "Pss") - selfPssBefore;
    for (auto pid : pids) {
      rss += memoryKb(pid, "status", "VmRSS");
      pss += memoryKb(pid, "smaps_rollup", "Pss");
    }
    out.rssKb = rss;
    out.pssKb = pss;
  }

  std::vector<Recording> recordings_;
  ResultLog results_;
  std::size_t modelLoads_ = 0;  // in-process models loading at once; 0: the application's own bound
};

// The CPU of the rounds per second of speech heard, in % of one core. Unlike the share of
// the machine taken while speech lasts, it does not shrink when the channels fall behind
// or other work holds the processors.
double speakingPercent(const Outcome& o) { return o.speechSeconds > 0 ? 100.0 * o.speakingCpu / o.speechSeconds : NAN; }

void printRow(const char* engine, int n, const Outcome& o) {
  std::printf("%-8s %3d  final %s | result %s | partial %s | CPU %5.1f%% per s of speech %5.1f%% run %5.1f%%\n", engine, n,
              qPrintable(o.final.text()), qPrintable(o.hook.text()), qPrintable(o.hookPartial.text()),
              o.steadyWall > 0 ? 100.0 * o.steadyCpu / o.steadyWall / n : NAN, speakingPercent(o),
              o.audioSeconds > 0 ? 100.0 * o.runCpu / o.audioSeconds / n : NAN);
  if (o.missingFinals || o.extraFinals || o.unpaired) {
    std::printf("         (rounds %d, missing finals %d, extra finals %d, unpaired results %d)\n", o.rounds,
                o.missingFinals, o.extraFinals, o.unpaired);
  }
}

// Adds speaking channels until the final-result latency p95 passes 1.5 s, for each
// engine; each step is one round in which every channel speaks, then room noise.
void runCapacity(Bench& bench, std::vector<int> ladder, const std::vector<SpeechEngine>& engines) {
  constexpr double kLatencyLimitMs = 1500;
  constexpr int kMaxChannels = 96;
  constexpr auto kBudget = std::chrono::seconds(210);  // per engine
  const unsigned cores = availableCores();
  std::printf("\nCapacity: speaking channels added until the final-result latency p95 exceeds %.1f s (at most %d,\n"
              "  %lld s per engine); %u cores available to this run (%u online). CPU in %% of one core per channel:\n"
              "  speaking = CPU per channel while every channel hears speech (writer start to the first end of\n"
              "  speech; this process and its helpers), the channel's cost as long as the channels keep up;\n"
              "  cores in use = that CPU in cores; per s of speech = CPU of the whole round (until every final\n"
              "  is in) per second of speech heard, which also counts each utterance's pre-roll, tail and final\n"
              "  (large against these 1-3 s clips) and does not shrink when the machine is short;\n"
              "  silent = while hearing only room noise (-60 dBFS);\n"
              "  memory the channels added (this process and its helpers), per channel.\n"
              "  Start-up: from configuring the channels until all capture and until every channel's status says\n"
              "  its model is loaded; each channel hears one recording from the moment all capture, and its final\n"
              "  latency is the start-up's. Steady state: the round after, every model loaded; the limit applies\n"
              "  to it.\n",
              kLatencyLimitMs / 1000, kMaxChannels, static_cast<long long>(kBudget.count()), cores,
              std::thread::hardware_concurrency());
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("  load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::vector<std::string> summary;
  for (const auto& engine : engines) {
    const char* name = engine.requiresSubprocess() ? "apple" : "apple-26";
    const auto deadline = std::chrono::steady_clock::now() + kBudget;
    int capacity = 0;
    bool limitReached = false;
    double capacityP95 = NAN, capacitySpeaking = NAN;  // at the last step within the limit
    double perChannelKb = 150 * 1024;  // a guess until the first step has measured it
    for (int n : ladder) {
      if (n > kMaxChannels || std::chrono::steady_clock::now() > deadline) break;
      // The machine is shared: never take it below 4 GB available.
      if (availableMemoryKb() - 1.25 * perChannelKb * n < 4.0 * 1024 * 1024) {
        std::printf("  %-8s %3d  not run: it would leave less than 4 GB of memory available\n", name, n);
        break;
      }
      auto outcome = bench.run(engine, n, 1, 6.0, true);
      if (!outcome) return;
      if (outcome->rssKb > 0) perChannelKb = outcome->rssKb / n;
      const double p95 = outcome->final.quantile(0.95);
      const bool within = outcome->missingFinals == 0 && !std::isnan(p95) && p95 <= kLatencyLimitMs;
      // What the run got of the machine: with other work on it the scheduler's share, not
      // the code, may be what limits the count.
      const double coresUsed = outcome->steadyWall > 0 ? outcome->steadyCpu / outcome->steadyWall : NAN;
      std::printf("  %-8s %3d  start-up: capturing in %.1f s, every model loaded in %.1f s, speech heard meanwhile "
                  "final p95 %6.0f ms max %6.0f ms (missing %d)\n",
                  name, n, outcome->captureSeconds, outcome->startSeconds, outcome->startupFinal.quantile(0.95),
                  outcome->startupFinal.values.empty()
                      ? NAN
                      : *std::max_element(outcome->startupFinal.values.begin(), outcome->startupFinal.values.end()),
                  outcome->startupMissing);
      std::printf("  %-8s %3d  steady:   final p95 %6.0f ms (missing %d) | CPU speaking %5.1f%% (per s of speech %5.1f%%) "
                  "silent %6.3f%% | %.1f cores in use | RSS %5.1f MB PSS %5.1f MB\n",
                  name, n, p95, outcome->missingFinals, 100.0 * coresUsed / n, speakingPercent(*outcome),
                  outcome->quietWall > 0 ? 100.0 * outcome->quietCpu / outcome->quietWall / n : NAN, coresUsed,
                  outcome->rssKb / 1024 / n, outcome->pssKb / 1024 / n);
      if (getloadavg(load, 1) == 1) std::printf("           (load average now %.2f)\n", load[0]);
      if (!within) {
        limitReached = true;
        break;
      }
      capacity = n;
      capacityP95 = p95;
      capacitySpeaking = 100.0 * coresUsed / n;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "  %-8s N = %d speaking channels (final p95 %.0f ms <= %.0f ms), %u cores, CPU per speaking channel "
                  "%.1f%%%s",
                  name, capacity, capacityP95, kLatencyLimitMs, cores, capacitySpeaking,
                  limitReached ? "" : " (limit not reached within the cap or the time budget)");
    summary.emplace_back(line);
    // When other work held most of the machine, the measured count says more about the share
    // the scheduler gave this run than about the channels: the CPU-bound projection beside it.
    if (!std::isnan(capacitySpeaking) && capacitySpeaking > 0) {
      std::snprintf(line, sizeof line, "  %-8s projection if the channels had every core: %.0f (%u cores / %.1f%%)", name,
                    100.0 * cores / capacitySpeaking, cores, capacitySpeaking);
      summary.emplace_back(line);
    }
  }
  std::printf("\nCapacity summary:\n");
  for (const auto& line : summary) std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!quorvel::bench::testSoundServerRunning()) return 0;
  const QString helper = QStringLiteral(QUORVEL_BIN_DIR "/") + QLatin1String(SpeechClient::kHelperName);
  auto all = recordings();
  if (all.empty() || !QFile::exists(helper)) {
    std::printf("pocketsphinx-testdata or the helper program is missing\n");
    return 0;
  }
  std::vector<int> counts{1, 4, 16};
  int rounds1 = 6, rounds4 = 3, rounds16 = 2;
  bool capacity = true;
  std::size_t modelLoads = 0;
  std::vector<int> ladder{16, 32, 48, 56, 64, 72, 80, 88, 96};
  std::vector<SpeechEngine> engines{SpeechEngine::apple26(false), SpeechEngine::apple()};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromUtf8(argv[i]);
    if (arg == QStringLiteral("--quick")) {
      counts = {1, 4};
      rounds1 = 2;
      rounds4 = 1;
    } else if (arg == QStringLiteral("--capacity-only")) {
      counts.clear();
    } else if (arg == QStringLiteral("--no-capacity")) {
      capacity = false;
    } else if (arg.startsWith(QStringLiteral("--ladder="))) {
      ladder.clear();
      for (const auto& n : arg.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts)) ladder.push_back(n.toInt());
    } else if (arg.startsWith(QStringLiteral("--model-loads="))) {
      modelLoads = arg.mid(14).toUInt();
    } else if (arg == QStringLiteral("--engine=apple")) {
      engines = {SpeechEngine::apple()};
    } else if (arg == QStringLiteral("--engine=apple-26")) {
      engines = {SpeechEngine::apple26(false)};
    }
  }

  std::printf("Recordings (0.5 s lead, %.1f s tail; end of speech by -30 dB frame energy):\n", kTailSeconds);
  for (const auto& r : all) {
    std::printf("  %-52s %5.2f s, speech ends at %5.2f s\n", qPrintable(r.name), r.samples.size() / double(kRate),
                r.speechEnd / double(kRate));
  }
  std::printf(
      "\nend of utterance = wall time the block holding the last speech sample was written (10 ms blocks\n"
      "  paced in real time) + what the pipe still held ahead of that sample (FIONREAD) at 16 kHz\n"
      "result time = the recogniser's debug log of the result (helper: its own stderr timestamp, ms);\n"
      "  helper results pair with their channel's entries in order, in-process ones in global order\n"
      "  (mean exact, percentiles approximate with several channels)\n"
      "final   = end of utterance in the source -> final entry in the transcript (ms)\n"
      "result  = recogniser's own result log time -> Transcript::entryUpdated (ms, all results)\n"
      "partial = the same for partial results only\n"
      "columns: mean p50 p95 max n;  CPU = %% of one core per channel while every channel hears speech;\n"
      "run = CPU per channel per audio second over the whole run (start-up, helper relaunches)\n\n");

  Bench bench(std::move(all));
  bench.setModelLoads(modelLoads);
  std::map<int, std::pair<Outcome, Outcome>> byCount;
  for (int n : counts) {
    const int rounds = n == 1 ? rounds1 : n == 4 ? rounds4 : rounds16;
    auto inProcess = bench.run(SpeechEngine::apple26(false), n, rounds);
    auto helperPath = bench.run(SpeechEngine::apple(), n, rounds);
    if (!inProcess || !helperPath) return 1;
    printRow("apple-26", n, *inProcess);
    printRow("apple", n, *helperPath);
    std::fflush(stdout);
    byCount[n] = {*inProcess, *helperPath};
  }

  if (!byCount.empty()) {
    std::printf("\nHelper path against in process (same run; target < 10 ms per result, < 3%% CPU):\n");
    for (const auto& [n, pair] : byCount) {
      const auto& [base, helperPath] = pair;
      std::printf("  %2d channel(s): result %+6.1f ms, partial %+6.1f ms, final %+6.1f ms, CPU %+5.2f points per channel\n",
                  n, helperPath.hook.mean() - base.hook.mean(), helperPath.hookPartial.mean() - base.hookPartial.mean(),
                  helperPath.final.mean() - base.final.mean(),
                  100.0 * (helperPath.steadyCpu / helperPath.steadyWall - base.steadyCpu / base.steadyWall) / n);
    }
    std::printf("  pipe backlog at end of utterance (ms, added to the write time): %s / %s\n",
                qPrintable(byCount.begin()->second.first.backlogMs.text()),
                qPrintable(byCount.begin()->second.second.backlogMs.text()));
  }
  if (capacity) runCapacity(bench, ladder, engines);
  return 0;
}
