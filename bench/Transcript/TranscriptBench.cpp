// Live load on a full transcript: 16 channels, 5 partial results per second each plus a
// final per utterance, fed into a transcript already at its entry limit.
//
// Baseline (same run): the linear scan from the oldest entry for a channel's open entry,
// which is what an update costs without the per-channel index.

#include "Logging/Logging.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptKeywordSource.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using namespace quorvel;

constexpr int kChannels = 16;
constexpr int kPartialsPerUtterance = 10;  // two seconds of speech at 5 partials per second
constexpr int kSubscribers = 5;            // API, sharing, automations, spoken output, views

const QString kSentence = QStringLiteral("engine two is on scene requesting a second alarm at the north side");

class Keywords : public QObject, public TranscriptKeywordSource {
  Q_OBJECT
  Q_INTERFACES(quorvel::TranscriptKeywordSource)

 public:
  Keywords() {
    for (const char* text : {"mayday", "fire", "collapse", "evacuate", "injury", "medic", "hazmat", "smoke",
                             "trapped", "explosion"}) {
      Keyword keyword;
      keyword.text = QString::fromLatin1(text);
      m_keywords.push_back(keyword);
    }
  }
  QList<Keyword> transcriptKeywords(const QUuid&) const override { return m_keywords; }

 private:
  QList<Keyword> m_keywords;
};

void setTranscriptLogging(bool on) {
  Logging::logger("Transcript")->set_level(on ? spdlog::level::debug : spdlog::level::off);
}

struct LiveFeed {
  Transcript transcript;
  Keywords keywords;
  std::array<QUuid, kChannels> channels;
  std::array<int, kChannels> progress{};
  int nextChannel = 0;
  QDateTime now = QDateTime::currentDateTimeUtc();

  LiveFeed() {
    transcript.setDataController(&keywords);
    for (auto& channel : channels) channel = QUuid::createUuid();
    // Finished history up to the limit, interleaved like real traffic.
    for (std::size_t i = 0; i < kTranscriptMaximumHeldEntries; ++i) {
      transcript.addOrUpdateEntry(now, kSentence, false, channels[i % kChannels], TranscriptEntrySource::audio);
    }
    QCoreApplication::processEvents();
  }

  // One result of the next channel in turn; every kChannels results is one fifth of a second.
  void step() {
    const int c = nextChannel;
    nextChannel = (nextChannel + 1) % kChannels;
    const int words = ++progress[c];
    const bool final = words > kPartialsPerUtterance;
    if (final) progress[c] = 0;
    transcript.addOrUpdateEntry(now, kSentence.left(6 * std::min(words, kPartialsPerUtterance)), !final,
                                channels[c], TranscriptEntrySource::audio);
    // The main loop runs between results; queued state reports are part of the cost.
    if (nextChannel == 0) QCoreApplication::processEvents();
  }
};

void BM_AddOrUpdateAtLimit(benchmark::State& state) {
  setTranscriptLogging(state.range(0) != 0);
  LiveFeed feed;
  for (auto _ : state) feed.step();
  state.counters["entries"] = static_cast<double>(feed.transcript.entries().size());
  state.SetItemsProcessed(state.iterations());
  setTranscriptLogging(true);
}
BENCHMARK(BM_AddOrUpdateAtLimit)->ArgName("logging")->Arg(0)->Arg(1);

// Baseline: finding a channel's open entry by walking the whole list from the oldest end.
void BM_LinearScanBaseline(benchmark::State& state) {
  setTranscriptLogging(false);
  LiveFeed feed;
  int c = 0;
  for (auto _ : state) {
    const QUuid& channel = feed.channels[c];
    c = (c + 1) % kChannels;
    const auto& entries = feed.transcript.entries();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const TranscriptEntryPtr& e) {
      return e->channelID() == channel && e->inProgress();
    });
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
  setTranscriptLogging(true);
}
BENCHMARK(BM_LinearScanBaseline);

// One publication reaching every subscriber; the counter gives the cost per delivery.
void BM_EntryUpdatedDelivery(benchmark::State& state) {
  setTranscriptLogging(false);
  LiveFeed feed;
  std::int64_t seen = 0;
  for (int i = 0; i < kSubscribers; ++i) {
    QObject::connect(&feed.transcript, &Transcript::entryUpdated,
                     [&seen](const TranscriptEntryPtr& entry) { seen += entry->inProgress() ? 1 : 2; });
  }
  const auto entry = feed.transcript.entries().back();
  for (auto _ : state) feed.transcript.publish(entry);
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * kSubscribers);
  state.counters["subscribers"] = kSubscribers;
  setTranscriptLogging(true);
}
BENCHMARK(BM_EntryUpdatedDelivery);

// Heap held per entry of a full transcript (entry object, text, list slot, counts).
void BM_MemoryPerEntry(benchmark::State& state) {
  setTranscriptLogging(false);
  double perEntry = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const auto before = mallinfo2().uordblks;
    auto transcript = std::make_unique<Transcript>();
    const QUuid channel = QUuid::createUuid();
    for (std::size_t i = 0; i < kTranscriptMaximumHeldEntries; ++i) {
      transcript->addOrUpdateEntry(QDateTime::currentDateTimeUtc(), kSentence, false, channel,
                                   TranscriptEntrySource::audio);
    }
    QCoreApplication::processEvents();
    const auto after = mallinfo2().uordblks;
    perEntry = static_cast<double>(after - before) / static_cast<double>(kTranscriptMaximumHeldEntries);
    transcript.reset();
  }
  state.counters["bytes_per_entry"] = perEntry;
  state.counters["text_bytes"] = static_cast<double>(kSentence.size() * 2);
  setTranscriptLogging(true);
}
BENCHMARK(BM_MemoryPerEntry)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

#include "TranscriptBench.moc"
