// Saving a large stored document (about 25 MB: 40 configurations of 2,000 keywords each).
//
// Baseline (same run): the whole save on the calling thread, which is what the main thread
// paid for every save when it built, encoded and wrote the document itself. Measured: what
// the main thread pays for a debounced save now (a copy of the state and a queued job); the
// writer thread's work is waited for outside the timing. The ratio of the two is the gain;
// the measured time is what must stay under a frame (16 ms).

#include "Data/DocumentStore.h"
#include "Data/PersistedState.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quorvel;

PersistedState largeState() {
  PersistedState state;
  const QString text = QString(QStringLiteral("a long keyword phrase that a person might watch for ")).repeated(6);
  for (int c = 0; c < 40; ++c) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Configuration %1").arg(c));
    QList<Keyword> keywords;
    for (int k = 0; k < 2000; ++k) {
      Keyword keyword;
      keyword.text = text + QString::number(k);
      keywords.append(keyword);
    }
    configuration.setKeywords(keywords);
    state.configurations.append(configuration);
  }
  state.configuration = state.configurations.first();
  return state;
}

struct Store {
  QTemporaryDir dir;
  DocumentStore store{std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat)};
};

const PersistedState& state() {
  static const PersistedState made = largeState();
  return made;
}

void BM_WholeSaveOnTheCallingThreadBaseline(benchmark::State& bench) {
  Store store;
  for (auto _ : bench) {
    auto saved = store.store.save([&] { return state().makeDocument(); });
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_WholeSaveOnTheCallingThreadBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MainThreadShareOfADebouncedSave(benchmark::State& bench) {
  Store store;
  QObject context;
  for (auto _ : bench) {
    PersistedState copy = state();
    store.store.saveInBackground([copy = std::move(copy)] { return copy.makeDocument(); }, &context,
                                 [](const DocumentStore::SaveResult&) {});
    bench.PauseTiming();
    store.store.waitForSaves();
    QCoreApplication::processEvents();
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_MainThreadShareOfADebouncedSave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

