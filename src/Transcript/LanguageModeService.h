#pragma once

#include "CommonHelpers/Actor.h"
#include "Model/LanguageMode.h"
#include "Platform/LanguageModel/LanguageModel.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <spdlog/logger.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// Restyles the text of finished transcript entries in a persona with the on-device language
// model. Holds no entries: it is given an entry id, a text and a mode and answers with the
// restyled text or nothing. Remembers results per trimmed text and mode, drops a second
// request for an entry and mode that is still running, and runs at most
// kMaximumConcurrentRequests model requests at once (a change of mode asks for every entry;
// the rest wait their turn). An actor: callable from any thread, answers through futures.
class LanguageModeService : public Actor {
 public:
  static constexpr std::size_t kCacheCap = 500;
  static constexpr std::size_t kCacheSizeAfterPruning = 400;
  static constexpr std::size_t kMaximumConcurrentRequests = 4;

  LanguageModeService(ActorRuntime& runtime, std::shared_ptr<LanguageModel> model);
  ~LanguageModeService() override;

  // The restyled text of an entry's text, or nothing (mode off, model unavailable, empty
  // text or answer, failed request, or the same entry and mode already running).
  QFuture<std::optional<QString>> transformEntry(const QUuid& entryID, const QString& text, LanguageMode mode);
  // The same without the per-entry de-duplication.
  QFuture<std::optional<QString>> transform(const QString& text, LanguageMode mode);

  // For diagnostics and tests; each waits briefly for the actor.
  std::size_t cachedResultCount();
  bool isInFlight(const QUuid& entryID, LanguageMode mode);
  std::size_t runningRequestCount();
  std::size_t waitingRequestCount();

 private:
  struct State;
  using Answer = std::function<void(std::optional<QString>)>;

  static void transformOnStrand(const std::shared_ptr<State>& state, const QString& text, LanguageMode mode,
                                Answer answer);
  static void startWaitingRequests(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace quorvel
