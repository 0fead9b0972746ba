#include "SpeechRecognition/Apple26SpeechRecognizer.h"

#include "CommonHelpers/Actor.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Platform/Speech/SpeechAnalyzer.h"
#include "SpeechRecognition/CaptureTimeline.h"
#include "SpeechRecognition/FinalizationWatchdog.h"
#include "SpeechRecognition/StalledAudioWatch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QDateTime>

#include <deque>
#include <functional>
#include <optional>

namespace quorvel {

namespace asio = boost::asio;

namespace {

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

using AnalyzerInput = BoundedStream<SpeechAudioBuffer, SpeechRecognizerError>;
constexpr std::size_t kAnalyzerInputCapacity = 100;
// What is held for the analyser while its model loads: far more than a load takes on a busy
// machine, little beside a loaded model.
constexpr std::size_t kHeldSamples = 10 * kSpeechSampleRate;
using LoadedAnalyzer = SpeechRecognizerEnvironment::LoadedModel;

}  // namespace

// One run. Everything is touched on its strand only; the speech, audio and
// watchdog tasks are coroutines on that strand.
class Apple26SpeechRecognizer::ActiveChannel : public Actor,
                                        public RecognitionRun,
                                        public std::enable_shared_from_this<ActiveChannel> {
 public:
  ActiveChannel(std::shared_ptr<const SpeechRecognizerEnvironment> environment,
                SpeechRecognizerConfiguration configuration)
      : Actor(environment->runtime),
        environment_(std::move(environment)),
        configuration_(std::move(configuration)),
        log_(Logging::logger("Apple Speech Channel")),
        startDate_(nowSeconds()) {}

  ~ActiveChannel() override {
    log_->debug("Releasing speech channel {}", configuration_.description().toStdString());
    if (audioSource_) audioSource_->stop();
    if (results_) results_->finish();
    // A channel that goes away still gives its locale back.
    if (reservedLocale_) {
      auto reservations = environment_->reservations;
      asio::co_spawn(environment_->runtime.executor(), reservations->release(*reservedLocale_), asio::detached);
    }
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

  void stopDetached() override {
    auto task = stopTask(shared_from_this());
    asio::co_spawn(strand(), std::move(task), asio::detached);
  }

 private:
  static asio::awaitable<void> stopTask(std::shared_ptr<ActiveChannel> self) { co_await self->stopOnStrand(); }

  asio::awaitable<StartResult> startOnStrand() {
    auto self = shared_from_this();
    log_->debug("start");
    co_await stopOnStrand();
    startDate_ = nowSeconds();
    timeline_ = CaptureTimeline();
    arrivalEnd_ = 0;
    log_->debug("Starting speech recognition task for locale: {}",
                configuration_.locale.value_or(QStringLiteral("default")).toStdString());
    // The catalog's locale rule; a run never recognises a language other than its channel's.
    const auto resolved = environment_->catalog.resolve(configuration_.locale.value_or(QString()));
    if (!resolved) {
      log_->error("Unable to resolve locale: {}.", resolved.error().requested.toStdString());
      co_return tl::unexpected(SpeechRecognizerError::of(SpeechRecognizerError::Kind::languageModelMissing,
                                                         resolved.error().description()));
    }
    log_->debug("Resolved locale {} to locale {}",
                configuration_.locale.value_or(QStringLiteral("default")).toStdString(), resolved->toStdString());
    // Capture opens at once and the model loads meanwhile: a device that appears is heard
    // from its first moment, and what it hears before the analyser is there is held for it.
    input_ = std::make_shared<AnalyzerInput>(kAnalyzerInputCapacity);
    startAudioInput();
    auto stream = co_await startRecognition(*resolved, input_);
    if (!stream) {
      co_await stopOnStrand();  // closes the capture and gives the reservation back
      co_return tl::unexpected(stream.error());
    }
    co_return *stream;
  }

  // Reserves the locale, checks and loads its model off the strand (the capture goes on),
  // then starts the analysis with what was held meanwhile. `input`: this start's analyser input.
  asio::awaitable<StartResult> startRecognition(const QString locale, std::shared_ptr<AnalyzerInput> input) {
    auto reserved = co_await environment_->reservations->reserve(locale);
    if (!reserved) {
      log_->error("Error preparing language assets for locale {}: {}", locale.toStdString(),
                  reserved.error().description().toStdString());
      co_return tl::unexpected(SpeechRecognizerError::of(SpeechRecognizerError::Kind::localeAssetsUnavailable,
                                                         reserved.error().description()));
    }
    reservedLocale_ = locale;
    const auto stoppedWhileStarting = SpeechRecognizerError::stoppedWhileStarting();
    // The manager's answer can resume this run inside the manager's own handler; the model
    // work below must not hold the manager (and every other run's reservation) that long.
    co_await asio::post(strand(), asio::use_awaitable);
    if (reservedLocale_ != locale) co_return tl::unexpected(stoppedWhileStarting);

    const SpeechAnalyzer::Options options{true, usesEtiquetteReplacements(configuration_.speechEngine)};
    const auto model = environment_->catalog.installedModel(locale);
    // A damaged model would end this process when it is loaded: none is loaded unchecked.
    std::optional<QString> damaged;
    if (model) {
      auto checking = checkModel(environment_->modelCheck, *model, locale);
      damaged = co_await asio::co_spawn(environment_->runtime.executor(), std::move(checking), asio::use_awaitable);
      if (reservedLocale_ != locale) co_return tl::unexpected(stoppedWhileStarting);
    }
    if (damaged) {
      log_->error("Error preparing language assets for locale {}: {}", locale.toStdString(), damaged->toStdString());
      co_return tl::unexpected(
          SpeechRecognizerError::of(SpeechRecognizerError::Kind::recognizerModelNotAvailable, *damaged));
    }
    auto loading = co_await environment_->modelLoads->acquire();
    if (reservedLocale_ != locale) co_return tl::unexpected(stoppedWhileStarting);
    LoadedAnalyzer analyzer = tl::unexpected(SpeechAnalyzerError{SpeechAnalyzerError::Kind::modelNotInstalled, locale});
    // A load cannot be interrupted: quitting stops waiting for it instead.
    bool abandoned = false;
    if (model) {
      auto loaded = co_await environment_->loadForRun(*model, options);
      if (loaded) analyzer = std::move(*loaded);
      abandoned = !loaded;
    }
    loading.release();
    if (reservedLocale_ != locale || abandoned) co_return tl::unexpected(stoppedWhileStarting);
    if (!analyzer) {
      log_->error("Error preparing language assets for locale {}: {}", locale.toStdString(),
                  analyzer.error().description().toStdString());
      co_return tl::unexpected(SpeechRecognizerError::of(
          SpeechRecognizerError::Kind::recognizerModelNotAvailable,
          QStringLiteral("%1 (%2)").arg(locale, analyzer.error().description())));
    }
    analyzer_ = std::move(*analyzer);
    results_ = makeSpeechResultStream();
    speechCancelled_ = std::make_shared<bool>(false);
    heldSamples_ = 0;
    log_->debug("model ready; {} buffers captured meanwhile go to the analyser first", held_.size());
    asio::co_spawn(strand(), speechTask(shared_from_this(), input, speechCancelled_, std::exchange(held_, {})),
                   asio::detached);
    startWatchdog();
    stallWatch_ = std::make_unique<StalledAudioWatch>(strand(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->finalizeStalledUtterance();
    }, environment_->watchdogClock, [weak = weak_from_this()](bool delivering) {
      if (auto self = weak.lock()) self->inputChanged(delivering);
    });
    auto results = results_;
    // The capture failed while the model loaded: the run reports it as it would have running.
    if (auto failure = std::exchange(audioFailure_, std::nullopt)) {
      results_->finish(*failure);
      co_await stopOnStrand();
    }
    co_return results;
  }

  // Off the strand: these block a thread of the runtime for as long as they take.
  static asio::awaitable<std::optional<QString>> checkModel(std::shared_ptr<SpeechModelCheck> check,
                                                             SpeechModel model, QString locale) {
    if (!check) co_return QStringLiteral("The speech recognition model for %1 cannot be checked.").arg(locale);
    const auto problem = check->problem(model);
    co_return problem ? std::optional<QString>(problem->description) : std::nullopt;
  }

  // Feeds the analyser and hands its results on.
  // `held`: what was captured while the model loaded, analysed first.
  static asio::awaitable<void> speechTask(std::shared_ptr<ActiveChannel> self, std::shared_ptr<AnalyzerInput> input,
                                          std::shared_ptr<bool> cancelled, std::deque<SpeechAudioBuffer> held) {
    self->log_->debug("starting speech task");
    for (;;) {
      std::optional<SpeechAudioBuffer> buffer;
      if (!held.empty()) {
        // The capture's handlers run between held buffers: a long backlog does not stall it.
        co_await asio::post(self->strand(), asio::use_awaitable);
        buffer = std::move(held.front());
        held.pop_front();
      } else {
        boost::system::error_code ec;
        buffer = co_await input->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
      }
      if (*cancelled) break;
      if (!buffer) break;
      self->noteCaptureTime(*buffer);
      auto results = self->analyzer_->analyze(buffer->samples);
      if (!results) {
        self->log_->error("Error during transcription: {}", results.error().description().toStdString());
        if (self->results_) {
          self->results_->finish(SpeechRecognizerError::of(SpeechRecognizerError::Kind::recognitionFailed,
                                                           results.error().description()));
        }
        co_await self->stopOnStrand();
        break;
      }
      self->deliver(*results);
    }
    if (!*cancelled && self->analyzer_) {
      // The input ended with the audio: what was heard becomes final, then the run ends.
      self->deliver(self->analyzer_->finalize());
      co_await self->stopOnStrand();
    }
    self->log_->debug("returning from speech task");
  }

  // The source stopped delivering: what was heard of the utterance under way is final.
  // The input stopped delivering altogether, or delivers again: the channel shows it.
  void inputChanged(bool delivering) {
    log_->debug("input of {} {}", configuration_.deviceIdentifier.toStdString(),
                delivering ? "delivers again" : "delivers nothing");
    if (results_) results_->push(SpeechRecognizerResult::inputNote(delivering));
  }

  void finalizeStalledUtterance() {
    if (!analyzer_ || !analyzer_->volatileRange()) return;
    log_->debug("No audio for {} ms in an utterance; finalizing it.", StalledAudioWatch::kLimit.count());
    deliver(analyzer_->finalize());
  }

  // Results are dated by when their audio was captured.
  void noteCaptureTime(const SpeechAudioBuffer& buffer) {
    if (stallWatch_) stallWatch_->audioArrived();
    const double length = static_cast<double>(buffer.samples.size()) / kSpeechSampleRate;
    timeline_.append(analyzer_->mediaTime(), length, buffer.captureTime > 0 ? buffer.captureTime : arrivalDate(length));
  }

  // A buffer its source did not date is dated by its arrival, but never before the end of the
  // one dated so before it: audio that comes in a burst still follows on in time.
  double arrivalDate(double length) {
    const double date = std::max(nowSeconds() - length, arrivalEnd_);
    arrivalEnd_ = date + length;
    return date;
  }

  void deliver(const std::vector<SpeechAnalysisResult>& results) {
    for (const auto& result : results) {
      log_->debug("received result: {}", privateValue(result.text.toStdString()));
      watchdog_.resultArrived(environment_->watchdogClock.now().monotonic);
      const double timestamp = timeline_.captureTimeAt(result.range.start, startDate_ + result.range.start);
      if (results_) results_->push(SpeechRecognizerResult{!result.isFinal, timestamp, result.text, std::nullopt});
      if (result.isFinal && analyzer_) {
        const auto volatileRange = analyzer_->volatileRange();
        analyzer_->cancelAnalysis(volatileRange ? volatileRange->start : result.range.end);
      }
    }
  }

  void startAudioInput() {
    log_->debug("starting audio input stream");
    audioCancelled_ = std::make_shared<bool>(false);
    asio::co_spawn(strand(), audioTask(shared_from_this(), audioCancelled_), asio::detached);
  }

  static asio::awaitable<void> audioTask(std::shared_ptr<ActiveChannel> self, std::shared_ptr<bool> cancelled) {
    auto& log = self->log_;
    self->audioSource_ =
        self->environment_->audioSources ? self->environment_->audioSources(self->configuration_, true) : nullptr;
    if (!self->audioSource_) {
      const auto error = SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed,
                                                   QStringLiteral("no audio input for this device"));
      co_await self->failAudio(error);
      co_return;
    }
    auto opened = co_await self->audioSource_->start();
    if (*cancelled) co_return;
    if (!opened) {
      co_await self->failAudio(opened.error());
      co_return;
    }
    self->audioStream_ = *opened;
    auto stream = *opened;
    for (;;) {
      boost::system::error_code ec;
      auto payload = co_await stream->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
      if (*cancelled) co_return;
      if (!payload) break;
      auto* buffer = std::get_if<SpeechAudioBuffer>(&*payload);
      if (buffer && self->input_) {
        self->take(std::move(*buffer));
        continue;
      }
      log->debug("audio stop received");
      self->endOfAudio(buffer == nullptr);
      co_return;
    }
    log->debug("finished stream");
    if (auto error = stream->error()) {
      co_await self->failAudio(*error);
    } else {
      self->endOfAudio(true);
    }
    log->debug("audio input task finished");
  }

  // To the analyser, or held for it while its model loads (the newest kept past the bound).
  void take(SpeechAudioBuffer buffer) {
    if (analyzer_) {
      input_->push(std::move(buffer));
      return;
    }
    const double length = static_cast<double>(buffer.samples.size()) / kSpeechSampleRate;
    if (buffer.captureTime <= 0) buffer.captureTime = arrivalDate(length);
    heldSamples_ += buffer.samples.size();
    held_.push_back(std::move(buffer));
    while (heldSamples_ > kHeldSamples && held_.size() > 1) {
      heldSamples_ -= held_.front().samples.size();
      held_.pop_front();
    }
  }

  // The audio is over. With the analyser there or loading, its input ends and the speech
  // task finalises what was heard and then stops the run; otherwise stop now.
  void endOfAudio(bool finalizeHeardSpeech) {
    if (finalizeHeardSpeech && input_) {
      input_->finish();
      input_.reset();
      return;
    }
    stopDetached();
  }

  asio::awaitable<void> failAudio(const SpeechRecognizerError& error) {
    log_->error("audio input error: {}", error.description().toStdString());
    log_->debug("audio input task finished");
    if (!results_ && input_) {
      // Still loading the model: the start ends with this.
      audioFailure_ = error;
      co_return;
    }
    if (results_) results_->finish(error);
    co_await stopOnStrand();
  }

  void startWatchdog() {
    if (watchdogTimer_) watchdogTimer_->cancel();
    watchdog_ = FinalizationWatchdog();
    watchdog_.start(environment_->watchdogClock.now());
    watchdogTimer_ = std::make_shared<asio::steady_timer>(strand());
    asio::co_spawn(strand(), watchdogTask(weak_from_this(), watchdogTimer_), asio::detached);
  }

  static asio::awaitable<void> watchdogTask(std::weak_ptr<ActiveChannel> weak,
                                            std::shared_ptr<asio::steady_timer> timer) {
    for (;;) {
      timer->expires_after(FinalizationWatchdog::kCheckInterval);
      boost::system::error_code ec;
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;  // cancelled by stop
      auto self = weak.lock();
      if (!self || self->watchdogTimer_ != timer) co_return;
      self->checkWatchdog();
    }
  }

  void checkWatchdog() {
    if (!analyzer_) return;
    const auto now = environment_->watchdogClock.now();
    const auto range = analyzer_->volatileRange();
    const std::chrono::seconds limit(environment_->volatileFinalizeSeconds ? environment_->volatileFinalizeSeconds()
                                                                           : 60);
    switch (watchdog_.check(now, range ? std::optional<double>(range->start) : std::nullopt, limit)) {
      case FinalizationWatchdog::Decision::none:
        return;
      case FinalizationWatchdog::Decision::noResults:
        log_->debug("No speech results for watchdog interval; forcing speech finalization to bound retained audio.");
        break;
      case FinalizationWatchdog::Decision::pinnedVolatileRange:
        log_->debug("Volatile speech range start is pinned; forcing finalization to bound retained audio.");
        break;
    }
    deliver(analyzer_->finalize());
    watchdog_.finalized(now.monotonic);
  }

  asio::awaitable<void> stopOnStrand() {
    auto self = shared_from_this();
    log_->debug("stop");
    if (watchdogTimer_) watchdogTimer_->cancel();
    watchdogTimer_.reset();
    stallWatch_.reset();
    analyzer_.reset();
    if (audioCancelled_) *audioCancelled_ = true;
    audioCancelled_.reset();
    if (audioSource_) audioSource_->stop();
    if (audioStream_) audioStream_->cancelWaiting();
    audioStream_.reset();
    if (speechCancelled_) *speechCancelled_ = true;
    speechCancelled_.reset();
    if (input_) {
      input_->finish();
      input_->cancelWaiting();
    }
    input_.reset();
    held_.clear();
    heldSamples_ = 0;
    audioFailure_.reset();
    if (results_) results_->finish();
    results_.reset();
    if (auto locale = std::exchange(reservedLocale_, std::nullopt)) {
      co_await environment_->reservations->release(*locale);
    }
  }

  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
  const SpeechRecognizerConfiguration configuration_;
  std::shared_ptr<spdlog::logger> log_;
  double startDate_;
  CaptureTimeline timeline_;
  double arrivalEnd_ = 0;
  std::shared_ptr<SpeechResultStream> results_;
  std::shared_ptr<AnalyzerInput> input_;
  // Captured while the model loads, and how many samples that is.
  std::deque<SpeechAudioBuffer> held_;
  std::size_t heldSamples_ = 0;
  // The capture failed before the analyser was there.
  std::optional<SpeechRecognizerError> audioFailure_;
  std::unique_ptr<SpeechAnalyzer> analyzer_;
  std::unique_ptr<SpeechAudioSource> audioSource_;
  std::shared_ptr<SpeechAudioStream> audioStream_;
  std::shared_ptr<bool> audioCancelled_;
  std::shared_ptr<bool> speechCancelled_;
  std::optional<QString> reservedLocale_;
  FinalizationWatchdog watchdog_;
  std::shared_ptr<asio::steady_timer> watchdogTimer_;
  std::unique_ptr<StalledAudioWatch> stallWatch_;
};

Apple26SpeechRecognizer::Apple26SpeechRecognizer(std::shared_ptr<const SpeechRecognizerEnvironment> environment)
    : SingleRunRecognizer("Apple26SpeechRecognizer"), environment_(std::move(environment)) {}

std::set<QString> Apple26SpeechRecognizer::supportedLocales(const SpeechRecognizerEnvironment& environment) {
  const auto locales = environment.catalog.installedLocales();
  return {locales.begin(), locales.end()};
}

bool Apple26SpeechRecognizer::usesEtiquetteReplacements(const SpeechEngine& engine) {
  const auto options = engine.apple26Options();
  return !options || options->etiquetteReplacements;
}

std::shared_ptr<RecognitionRun> Apple26SpeechRecognizer::makeRun(SpeechRecognizerConfiguration configuration) {
  return std::make_shared<ActiveChannel>(environment_, std::move(configuration));
}

}  // namespace quorvel
