#include "Transcript/TranslationBatchDriver.h"

#include "CommonHelpers/FutureContinuation.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"

#include <QDateTime>
#include <QLocale>

#include <spdlog/spdlog.h>

namespace quorvel {

namespace {

// Seconds since 1 January 2001 UTC, the reference the batch log lines use.
double absoluteTime() {
  constexpr double kReferenceDateOffset = 978307200.0;
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

}  // namespace

TranslationBatchDriver::TranslationBatchDriver(Transcript* transcript, TranslationBatchSources sources,
                                               std::shared_ptr<TranslationService> service, QObject* parent)
    : QObject(parent),
      log_(Logging::logger("Translation")),
      transcript_(transcript),
      sources_(std::move(sources)),
      service_(std::move(service)) {
  if (!sources_.systemLanguage) sources_.systemLanguage = &TranslationBatchDriver::systemLanguage;
  timer_.setInterval(kPollInterval);
  connect(&timer_, &QTimer::timeout, this, &TranslationBatchDriver::setPendingTasks);
}

TranslationBatchDriver::~TranslationBatchDriver() = default;

void TranslationBatchDriver::start() { timer_.start(); }

void TranslationBatchDriver::stop() { timer_.stop(); }

std::optional<TranslationLanguage> TranslationBatchDriver::language(const LocaleIdentifier& locale) {
  return TranslationLanguage::fromIdentifier(locale.identifier);
}

std::optional<TranslationLanguage> TranslationBatchDriver::language(const LanguageIdentifier& identifier) {
  if (!identifier.languageCode) return std::nullopt;
  auto language = TranslationLanguage::fromIdentifier(*identifier.languageCode);
  if (!language) return std::nullopt;
  if (identifier.script) language->script = identifier.script;
  if (identifier.region) language->region = identifier.region;
  return language;
}

TranslationLanguage TranslationBatchDriver::systemLanguage() {
  return TranslationLanguage::fromIdentifier(QLocale::system().name())
      .value_or(TranslationLanguage{QStringLiteral("en"), std::nullopt, std::nullopt});
}

void TranslationBatchDriver::setPendingTasks() {
  if (!sources_.translationEnable || !sources_.translationEnable()) return;
  if (!pendingTasks_.empty() || !transcript_ || !service_) return;

  Walk walk{sources_.translationLanguage ? sources_.translationLanguage().value_or(sources_.systemLanguage())
                                         : sources_.systemLanguage(),
            std::nullopt,
            {}};
  std::vector<TranslationRequest> requests;
  for (const auto& entry : transcript_->entries()) {
    if (auto request = makeRequest(*entry, walk)) requests.push_back(std::move(*request));
  }
  if (requests.empty()) return;

  log_->debug("Set pending tasks: {} from {} to {}", requests.size(), walk.batchSource->displayName().toStdString(),
              walk.target.displayName().toStdString());
  pendingTasks_ = std::move(requests);
  configuration_ = TranslationConfiguration{walk.batchSource, walk.target};
  runPendingTasks();
}

TranslationLanguage TranslationBatchDriver::sourceLanguage(const TranscriptEntry& entry) const {
  const SessionConfiguration* configuration = sources_.configuration ? sources_.configuration() : nullptr;
  if (configuration) {
    for (const auto& item : configuration->channels()) {
      if (item.id() != entry.channelID()) continue;
      // The first item with the id decides; a group has no speech locale.
      if (const auto* channel = item.channel(); channel && channel->speechLocale) {
        if (auto language = TranslationBatchDriver::language(*channel->speechLocale)) return *language;
      }
      break;
    }
  }
  return sources_.speechLanguage ? sources_.speechLanguage() : sources_.systemLanguage();
}

std::optional<TranslationRequest> TranslationBatchDriver::makeRequest(const TranscriptEntry& entry, Walk& walk) const {
  if (entry.inProgress() || entry.translatedText()) return std::nullopt;
  const TranslationLanguage source = sourceLanguage(entry);
  // Another region of the same language needs no translation (and no pair translates it).
  if (source.isSameLanguageAs(walk.target)) return std::nullopt;
  // Without an installed pair the entry waits, instead of failing every batch it would lead.
  const QString sourceKey = source.identifier();
  auto supported = walk.supportedSources.find(sourceKey);
  if (supported == walk.supportedSources.end()) {
    supported = walk.supportedSources.insert(sourceKey, service_->supports(source, walk.target));
  }
  if (!*supported) return std::nullopt;
  if (!walk.batchSource) {
    walk.batchSource = source;
  } else if (*walk.batchSource != source) {
    return std::nullopt;  // a later batch
  }
  log_->debug("Creating request for text: {}", privateValue(entry.text().toStdString()));
  return TranslationRequest{entry.text(), UuidRawValue::toText(entry.id())};
}

void TranslationBatchDriver::runPendingTasks() {
  if (pendingTasks_.empty() || !configuration_) {
    log_->debug("{:f} No pending tasks", absoluteTime());
    return;
  }
  const double startTime = absoluteTime();
  const std::size_t count = pendingTasks_.size();
  log_->debug("{:f} Will translate {} entries", startTime, count);
  onFinished(service_->translate(*configuration_, pendingTasks_), this,
             [this, count, startTime](const TranslationService::BatchResult& result) {
               apply(result);
               finishBatch(count, startTime);
             });
}

void TranslationBatchDriver::apply(const TranslationService::BatchResult& result) {
  if (!result) {
    log_->error("{:f} Error: {}", absoluteTime(), result.error().description().toStdString());
    return;
  }
  if (!transcript_) return;
  // The entries as they are now: one that has left the transcript meanwhile is skipped.
  QHash<QUuid, TranscriptEntry*> entries;
  for (const auto& entry : transcript_->entries()) {
    if (!entries.contains(entry->id())) entries.insert(entry->id(), entry.get());
  }
  for (const auto& response : *result) {
    if (!response.clientIdentifier) continue;
    const auto id = UuidRawValue::fromText(*response.clientIdentifier);
    if (!id) continue;
    if (TranscriptEntry* entry = entries.value(*id)) entry->setTranslatedText(response.targetText);
  }
}

void TranslationBatchDriver::finishBatch(std::size_t count, double startTime) {
  log_->info("Took {:f} to translate {} entries", absoluteTime() - startTime, count);
  configuration_.reset();
  pendingTasks_.clear();
  emit batchFinished();
}

}  // namespace quorvel

#include "moc_TranslationBatchDriver.cpp"
