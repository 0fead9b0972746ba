/*
 * Restyles text through a language model, keeping its mutable data in one shared State that is
 * worked on from the actor's strand. A public call posts to the strand and returns a future. There
 * the request is answered at once with nothing or a cached result, or it joins a queue that feeds
 * the model while slots are free. Each model reply is posted back to the strand, where it frees
 * its slot, fills the cache, answers the caller and starts the next request. Callbacks hold the
 * State by shared pointer, so a late reply still finds it after the service is gone.
 */
#include "Transcript/LanguageModeService.h"

#include "Logging/Logging.h"
#include "Transcript/LanguageModeStyle.h"

#include <QPromise>

#include <spdlog/spdlog.h>

namespace quorvel {

// Named rather than anonymous: the service's state holds these types.
namespace language_mode_service_detail {

struct CacheKey {
  QString text;  // trimmed
  LanguageMode mode;
  bool operator==(const CacheKey&) const = default;
};

// QHash finds this by argument-dependent lookup, so it must stay in the key's namespace. It has to
// cover no field that operator== ignores, or equal keys would hash apart and lookups would miss.
size_t qHash(const CacheKey& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.text, rawValue(key.mode));
}

struct InFlightKey {
  QUuid entryID;
  LanguageMode mode;
  bool operator==(const InFlightKey&) const = default;
};

size_t qHash(const InFlightKey& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.entryID, rawValue(key.mode));
}

// A promise that can travel in copyable callbacks and is fulfilled once.
using SharedPromise = std::shared_ptr<QPromise<std::optional<QString>>>;

// Started before anyone sees the future. QPromise cancels its future when it is destroyed
// unfinished, so a request dropped without an answer ends as cancelled and carries no result.
SharedPromise makePromise() {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  return promise;
}

// The result must go in before finish(), since a finished promise accepts no more. An empty
// optional is a result too, so a waiting caller gets a value even when there is no restyled text.
void fulfil(const SharedPromise& promise, std::optional<QString> answer) {
  promise->addResult(std::move(answer));
  promise->finish();
}

}  // namespace language_mode_service_detail

using namespace language_mode_service_detail;

struct LanguageModeService::State {
  struct Request {
    CacheKey key;
    Answer answer;
  };

  State(Strand strand, std::shared_ptr<LanguageModel> model)
      : strand(std::move(strand)), model(std::move(model)), log(Logging::logger("Language Mode")) {}

  Strand strand;
  std::shared_ptr<LanguageModel> model;
  std::shared_ptr<spdlog::logger> log;
  QHash<CacheKey, QString> cache;
  QSet<InFlightKey> inFlight;
  std::deque<Request> waiting;
  // Requests handed to the model and not yet answered. Raised and lowered on the strand, so it
  // needs no lock.
  std::size_t running = 0;

  // Pruning may drop the value just stored; the reply handler keeps its own copy, so the caller is
  // still answered.
  void store(const CacheKey& key, const QString& value) {
    cache.insert(key, value);
    pruneCache();
  }

  // Which results go is whatever the hash's order yields; the cache keeps no age.
  void pruneCache() {
    // At 500 results nothing goes. The 501st gives an excess of 501 - 400 = 101, so 101 are erased
    // and 400 stay, which leaves room for 100 new results before the next pruning. erase() returns
    // the following iterator, so the loop does not advance it itself.
    if (static_cast<std::size_t>(cache.size()) <= kCacheCap) return;
    auto excess = static_cast<std::size_t>(cache.size()) - kCacheSizeAfterPruning;
    for (auto it = cache.begin(); it != cache.end() && excess > 0; --excess) it = cache.erase(it);
  }
};

LanguageModeService::LanguageModeService(ActorRuntime& runtime, std::shared_ptr<LanguageModel> model)
    : Actor(runtime), state_(std::make_shared<State>(strand(), std::move(model))) {}

LanguageModeService::~LanguageModeService() = default;

QFuture<std::optional<QString>> LanguageModeService::transformEntry(const QUuid& entryID, const QString& text,
                                                                     LanguageMode mode) {
  auto promise = makePromise();
  auto future = promise->future();
  post([state = state_, promise, entryID, text, mode] {
    if (mode == LanguageMode::off) return fulfil(promise, std::nullopt);
    const InFlightKey key{entryID, mode};
    // Test and insert in one step on the strand: two requests for one entry and mode never
    // both reach the model.
    if (state->inFlight.contains(key)) return fulfil(promise, std::nullopt);
    // Must precede transformOnStrand, which may call the answer before it returns. The mark covers
    // the time in the queue as well as the model's run.
    state->inFlight.insert(key);
    transformOnStrand(state, text, mode, [state, key, promise](std::optional<QString> answer) {
      // Removed before the promise is fulfilled, so a caller that reacts to the answer by asking
      // again is not turned away as a duplicate.
      state->inFlight.remove(key);
      fulfil(promise, std::move(answer));
    });
  });
  return future;
}

QFuture<std::optional<QString>> LanguageModeService::transform(const QString& text, LanguageMode mode) {
  auto promise = makePromise();
  auto future = promise->future();
  post([state = state_, promise, text, mode] {
    transformOnStrand(state, text, mode, [promise](std::optional<QString> answer) { fulfil(promise, std::move(answer)); });
  });
  return future;
}

void LanguageModeService::transformOnStrand(const std::shared_ptr<State>& state, const QString& text,
                                            LanguageMode mode, Answer answer) {
  // Checked ahead of the cache, so while the model is unavailable even a remembered text gets
  // nothing.
  if (mode == LanguageMode::off || !state->model || !state->model->isAvailable()) return answer(std::nullopt);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return answer(std::nullopt);
  CacheKey key{trimmed, mode};
  if (const auto cached = state->cache.constFind(key); cached != state->cache.constEnd()) return answer(*cached);
  // Joins at the back and is taken from the front, so requests start in the order they came. With
  // a free slot and no one ahead, the call below starts this one straight away.
  state->waiting.push_back({std::move(key), std::move(answer)});
  startWaitingRequests(state);
}

// Must run on the strand. It is called when a request is queued and when a slot is freed, the two
// events that can let a waiting request start.
void LanguageModeService::startWaitingRequests(const std::shared_ptr<State>& state) {
  while (state->running < kMaximumConcurrentRequests && !state->waiting.empty()) {
    auto request = std::move(state->waiting.front());
    state->waiting.pop_front();
    // An earlier request may have produced this result while this one waited.
    if (const auto cached = state->cache.constFind(request.key); cached != state->cache.constEnd()) {
      // An answer from the cache takes no slot, so the loop goes on to the next request before the
      // counter is raised.
      request.answer(*cached);
      continue;
    }
    ++state->running;
    const LanguageMode mode = request.key.mode;
    std::shared_ptr<LanguageModelSession> session = state->model->makeSession(LanguageModeStyle::instructions(mode));
    const GenerationOptions options{LanguageModeStyle::temperature(mode),
                                    LanguageModeStyle::maximumResponseTokens(request.key.text)};
    const QString prompt = LanguageModeStyle::prompt(request.key.text);
    // Mode, options and prompt are read above because this move empties the request.
    auto shared = std::make_shared<State::Request>(std::move(request));
    // The session stays alive in its own completion until the model has answered.
    session->respond(prompt, options, [state, shared, session](LanguageModelSession::Response response) mutable {
      // Whichever thread the model answers on, the counter, cache and queue are changed on the
      // strand.
      boost::asio::post(state->strand, [state, shared, response = std::move(response), session]() mutable {
        session.reset();
        --state->running;
        // Stays empty when the request fails or the reply is blank. Neither outcome is cached, so
        // the same text asks the model again next time.
        std::optional<QString> answer;
        if (!response) {
          state->log->error("Language mode transform failed ({}): {}", LanguageModeStyle::name(shared->key.mode).toStdString(),
                            response.error().description().toStdString());
        } else if (const QString trimmed = response->trimmed(); !trimmed.isEmpty()) {
          state->store(shared->key, trimmed);
          answer = trimmed;
        }
        shared->answer(std::move(answer));
        // Comes after the slot is freed and the result stored, so a waiting request with the same
        // key is answered from the cache.
        startWaitingRequests(state);
      });
    });
  }
}

// Like the getters below, reads on the strand and so sees the state between two tasks; the value
// may be out of date once the caller has it.
std::size_t LanguageModeService::cachedResultCount() {
  return runSync([state = state_] { return static_cast<std::size_t>(state->cache.size()); });
}

bool LanguageModeService::isInFlight(const QUuid& entryID, LanguageMode mode) {
  return runSync([state = state_, entryID, mode] { return state->inFlight.contains(InFlightKey{entryID, mode}); });
}

std::size_t LanguageModeService::runningRequestCount() {
  return runSync([state = state_] { return state->running; });
}

std::size_t LanguageModeService::waitingRequestCount() {
  return runSync([state = state_] { return state->waiting.size(); });
}

}  // namespace quorvel
