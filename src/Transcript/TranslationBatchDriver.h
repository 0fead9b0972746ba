#pragma once

#include "DocumentSchema/LanguageIdentifier.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Platform/Translation/TranslationService.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranslationBatchSources.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <spdlog/logger.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Translates finished transcript entries into the user's target language. Once a second it
// gathers the untranslated finished entries of one source language into a batch, has the
// translation service translate it off the main thread and writes each translation back to
// the entry with the request's id. One batch at a time; a failed batch is logged and its
// entries are gathered again at a later poll. Entries whose language pair is not installed
// are left for later, so they never hold up the others. Main thread only.
class TranslationBatchDriver : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{1000};

  TranslationBatchDriver(Transcript* transcript, TranslationBatchSources sources,
                         std::shared_ptr<TranslationService> service, QObject* parent = nullptr);
  ~TranslationBatchDriver() override;

  // Polls every kPollInterval until stop().
  void start();
  void stop();
  bool isPolling() const { return timer_.isActive(); }

  // One poll: gathers and runs a batch when translation is on and none is running.
  void setPendingTasks();

  bool isRunningBatch() const { return !pendingTasks_.empty(); }
  const std::vector<TranslationRequest>& pendingTasks() const { return pendingTasks_; }
  const std::optional<TranslationConfiguration>& configuration() const { return configuration_; }

  // The language of a channel's speech locale ("en_US" -> en-US); none when unreadable.
  static std::optional<TranslationLanguage> language(const LocaleIdentifier& locale);
  // The chosen target language; none without a language code.
  static std::optional<TranslationLanguage> language(const LanguageIdentifier& identifier);
  static TranslationLanguage systemLanguage();

 signals:
  // After each batch, translated or failed.
  void batchFinished();

 private:
  struct Walk {
    TranslationLanguage target;
    std::optional<TranslationLanguage> batchSource;
    QHash<QString, bool> supportedSources;  // asked once per source language and poll
  };

  std::optional<TranslationRequest> makeRequest(const TranscriptEntry& entry, Walk& walk) const;
  TranslationLanguage sourceLanguage(const TranscriptEntry& entry) const;
  void runPendingTasks();
  void apply(const TranslationService::BatchResult& result);
  void finishBatch(std::size_t count, double startTime);

  std::shared_ptr<spdlog::logger> log_;
  QPointer<Transcript> transcript_;
  TranslationBatchSources sources_;
  std::shared_ptr<TranslationService> service_;
  QTimer timer_;
  std::optional<TranslationConfiguration> configuration_;
  std::vector<TranslationRequest> pendingTasks_;
};

}  // namespace quorvel
