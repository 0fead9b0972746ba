#include "SpeechRecognition/AppleSpeechRecognizer.h"

#include "CommonHelpers/Actor.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Platform/Speech/SpeechAnalyzer.h"
#include "SpeechRecognition/CaptureTimeline.h"
#include "SpeechRecognition/StalledAudioWatch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QDateTime>

#include <unistd.h>

namespace quorvel {

namespace asio = boost::asio;

namespace {

double wallSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

using AnalyzerResult = tl::expected<std::unique_ptr<SpeechAnalyzer>, SpeechRecognizerError>;

std::shared_ptr<spdlog::logger> recognizerLog() { return Logging::logger("SFSpeechRecognizer"); }

std::string localeName(const std::optional<QString>& locale) {
  return locale.value_or(QStringLiteral("default")).toStdString();
}

// The model for the locale (the system's without one), by the catalog's locale rule. A
// locale that was asked for never falls back to another language: the caller would get
// text in a language nobody speaks on that channel.
tl::expected<SpeechModel, SpeechRecognizerError> modelFor(const SpeechModelCatalog& catalog,
                                                          const std::optional<QString>& locale) {
  auto model = catalog.resolveModel(locale.value_or(QString()));
  if (!model) {
    recognizerLog()->error("Recognizer unavailable for locale: {}", localeName(locale));
    return tl::unexpected(
        SpeechRecognizerError::of(SpeechRecognizerError::Kind::languageModelMissing, model.error().description()));
  }
  return *model;
}

// What a run's model load came to: the recogniser, or why there is none.
AnalyzerResult analyzerFrom(SpeechRecognizerEnvironment::LoadedModel loaded, const SpeechModel& model,
                            const std::optional<QString>& locale) {
  if (!loaded) {
    recognizerLog()->error("Recognizer unavailable for locale: {}: {}", localeName(locale),
                           loaded.error().description().toStdString());
    return tl::unexpected(SpeechRecognizerError::of(
        SpeechRecognizerError::Kind::recognizerModelNotAvailable,
        QStringLiteral("%1 (%2)").arg(model.localeIdentifier, loaded.error().description())));
  }
  return std::move(*loaded);
}

}  // namespace

// One run. Everything is touched on its strand only.
class AppleSpeechRecognizer::ActiveChannel : public Actor,
                                        public RecognitionRun,
                                        public std::enable_shared_from_this<ActiveChannel> {
 public:
  ActiveChannel(std::shared_ptr<const SpeechRecognizerEnvironment> environment,
                SpeechRecognizerConfiguration configuration)
      : Actor(environment->runtime),
        environment_(std::move(environment)),
        configuration_(std::move(configuration)),
        log_(Logging::logger("Apple Speech Channel")) {}

  ~ActiveChannel() override {
    log_->debug("Releasing speech channel {}", configuration_.description().toStdString());
    if (audioSource_) audioSource_->stop();
    if (results_) results_->finish();
  }

  // The tasks handed to co_spawn are named awaitables of member coroutines: g++ 12
  // destroys a capturing lambda created inside a co_await expression twice.
  asio::awaitable<StartResult> start() override {
    auto self = shared_from_this();
    auto task = startOnStrand();
    co_return co_await asio::co_spawn(strand(), std::move(task), asio::use_awaitable);
  }

  asio::awaitable<void> stop() override {
    auto self = shared_from_this();
    auto task = stopTask(self);
    co_await asio::co_spawn(strand(), std::move(task), asio::use_awaitable);
  }

  // For a recogniser that goes away without stopping.
  void stopDetached() override {
    auto self = shared_from_this();
    post([self] { self->stopOnStrand(); });
  }

 private:
  static asio::awaitable<void> stopTask(std::shared_ptr<ActiveChannel> self) {
    self->stopOnStrand();
    co_return;
  }

  // A language without a model captures nothing. Otherwise capture opens while the model
  // loads off the strand, so the words spoken meanwhile wait in the capture's queue instead
  // of being lost; they are recognised once the model is ready.
  asio::awaitable<StartResult> startOnStrand() {
    log_->debug("start");
    stopOnStrand();
    auto model = modelFor(environment_->catalog, configuration_.locale);
    if (!model) {
      log_->error("recognizer is not available.");
      co_return tl::unexpected(model.error());
    }
    log_->debug("starting speech recognition task");
    results_ = makeSpeechResultStream();
    startTime_ = wallSeconds();
    timeline_ = CaptureTimeline();
    auto results = results_;
    const auto run = run_;
    analyzerReady_ = std::make_shared<asio::steady_timer>(strand(), asio::steady_timer::time_point::max());
    startAudioInput();
    auto loaded = co_await environment_->loadForRun(*model, SpeechAnalyzer::Options{true, false});
    // Stopped, or its capture failed, while the model loaded: the stream has ended (with the
    // capture's error, if any).
    if (run != run_) co_return results;
    // The process is ending and gave the load up.
    if (!loaded) {
      stopOnStrand();
      co_return tl::unexpected(SpeechRecognizerError::stoppedWhileStarting());
    }
    auto analyzer = analyzerFrom(std::move(*loaded), *model, configuration_.locale);
    if (!analyzer) {
      log_->error("recognizer is not available.");
      stopOnStrand();
      co_return tl::unexpected(analyzer.error());
    }
    request_ = std::move(*analyzer);
    stallWatch_ = std::make_unique<StalledAudioWatch>(strand(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->finalizeStalledSegment();
    }, environment_->watchdogClock, [weak = weak_from_this()](bool delivering) {
      if (auto self = weak.lock()) self->inputChanged(delivering);
    });
    log_->debug("speech model ready in process {}", ::getpid());
    if (auto ready = std::move(analyzerReady_)) ready->cancel();
    co_return results;
  }

  void startAudioInput() {
    log_->debug("starting audio input stream");
    audioCancelled_ = std::make_shared<bool>(false);
    asio::co_spawn(strand(), audioTask(shared_from_this(), audioCancelled_, analyzerReady_), asio::detached);
  }

  static asio::awaitable<void> audioTask(std::shared_ptr<ActiveChannel> self, std::shared_ptr<bool> cancelled,
                                         std::shared_ptr<asio::steady_timer> analyzerReady) {
    auto& log = self->log_;
    self->audioSource_ = self->environment_->audioSources
                             ? self->environment_->audioSources(self->configuration_, false)
                             : nullptr;
    if (!self->audioSource_) {
      self->failAudio(SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed,
                                                QStringLiteral("no audio input for this device")));
      co_return;
    }
    auto opened = co_await self->audioSource_->start();
    if (*cancelled) co_return;
    if (!opened) {
      self->failAudio(opened.error());
      co_return;
    }
    self->audioStream_ = *opened;
    auto stream = *opened;
    if (!self->request_ && analyzerReady) {
      // The capture's queue holds what is heard until the model is loaded.
      boost::system::error_code ignored;
      co_await analyzerReady->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      if (*cancelled) co_return;
    }
    for (;;) {
      boost::system::error_code ec;
      auto payload = co_await stream->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
      if (*cancelled) co_return;
      if (!payload) break;
      if (auto* buffer = std::get_if<SpeechAudioBuffer>(&*payload)) {
        self->append(*buffer);
      } else {
        log->debug("audio stop received");
        self->endOfAudio();
        co_return;
      }
    }
    log->debug("finished stream");
    if (auto error = stream->error()) {
      self->failAudio(*error);
    } else {
      self->endOfAudio();
    }
    log->debug("audio input task finished");
  }

  void failAudio(const SpeechRecognizerError& error) {
    log_->error("audio input error: {}", error.description().toStdString());
    log_->debug("audio input task finished");
    if (results_) results_->finish(error);
    stopOnStrand();
  }

  void append(const SpeechAudioBuffer& buffer) {
    if (!request_) return;
    stallWatch_->audioArrived();
    const double length = static_cast<double>(buffer.samples.size()) / kSpeechSampleRate;
    timeline_.append(request_->mediaTime(), length, buffer.captureTime > 0 ? buffer.captureTime : wallSeconds() - length);
    auto results = request_->analyze(buffer.samples);
    if (!results) {
      recognitionError(SpeechRecognizerError::of(SpeechRecognizerError::Kind::recognitionFailed,
                                                 results.error().description()));
      return;
    }
    // The decoder closes an utterance at every pause; for this request that is a
    // finished segment (it carries its speech start), not the end of the task, which
    // comes only with the end of the audio.
    for (const auto& result : *results) deliver(result, false);
  }

  // The source stopped delivering: what was heard of the utterance under way is a finished
  // segment; the task goes on when audio comes again.
  // The input stopped delivering altogether, or delivers again: the channel shows it.
  void inputChanged(bool delivering) {
    log_->debug("input of {} {}", configuration_.deviceIdentifier.toStdString(),
                delivering ? "delivers again" : "delivers nothing");
    if (results_) results_->push(SpeechRecognizerResult::inputNote(delivering));
  }

  void finalizeStalledSegment() {
    if (!request_ || !request_->volatileRange()) return;
    log_->debug("No audio for {} ms in an utterance; finalizing it.", StalledAudioWatch::kLimit.count());
    for (const auto& result : request_->finalize()) deliver(result, false);
  }

  // The audio is over: what was heard of the utterance under way becomes the task's final result.
  void endOfAudio() {
    if (request_) {
      auto last = request_->finalize();
      for (std::size_t i = 0; i < last.size() && request_; ++i) deliver(last[i], i + 1 == last.size());
    }
    stopOnStrand();
  }

  // `segmentEnded`: the result has its speech start, so its text is settled. Partial and
  // final results alike are dated when their speech was captured.
  void deliver(const SpeechAnalysisResult& result, bool taskIsFinal) {
    log_->debug("recognition task yielded result");
    const bool segmentEnded = result.isFinal;
    const double timestamp = timeline_.captureTimeAt(result.range.start, startTime_ + result.range.start);
    const SpeechRecognizerResult value{!segmentEnded, timestamp, result.text, std::nullopt};
    log_->debug("result: {}", privateValue(value.text.toStdString()));
    if (results_) results_->push(value);
    if (taskIsFinal) {
      log_->debug("Final speech recognition result.");
      stopOnStrand();
    }
  }

  void recognitionError(const SpeechRecognizerError& error) {
    log_->error("recognition task error. {}", error.description().toStdString());
    if (results_) results_->finish(error);
    stopOnStrand();
  }

  void stopOnStrand() {
    log_->debug("stop");
    ++run_;
    if (audioCancelled_) *audioCancelled_ = true;
    if (auto ready = std::move(analyzerReady_)) ready->cancel();
    audioCancelled_.reset();
    if (audioSource_) audioSource_->stop();
    if (audioStream_) audioStream_->cancelWaiting();
    audioStream_.reset();
    stallWatch_.reset();
    request_.reset();
    if (results_) results_->finish();
    results_.reset();
  }

  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
  const SpeechRecognizerConfiguration configuration_;
  std::shared_ptr<spdlog::logger> log_;
  std::unique_ptr<SpeechAnalyzer> request_;
  std::shared_ptr<SpeechResultStream> results_;
  std::unique_ptr<SpeechAudioSource> audioSource_;
  std::shared_ptr<SpeechAudioStream> audioStream_;
  std::shared_ptr<bool> audioCancelled_;
  // Cancelled when the model is loaded (or the run stops); the capture waits on it.
  std::shared_ptr<asio::steady_timer> analyzerReady_;
  std::unique_ptr<StalledAudioWatch> stallWatch_;
  std::uint64_t run_ = 0;
  double startTime_ = 0;
  CaptureTimeline timeline_;
};

AppleSpeechRecognizer::AppleSpeechRecognizer(std::shared_ptr<const SpeechRecognizerEnvironment> environment)
    : SingleRunRecognizer("Apple Speech"), environment_(std::move(environment)) {}

std::set<QString> AppleSpeechRecognizer::supportedLocales(const SpeechRecognizerEnvironment& environment) {
  const auto locales = environment.catalog.installedLocales();
  return {locales.begin(), locales.end()};
}

std::shared_ptr<RecognitionRun> AppleSpeechRecognizer::makeRun(SpeechRecognizerConfiguration configuration) {
  return std::make_shared<ActiveChannel>(environment_, std::move(configuration));
}

}  // namespace quorvel
