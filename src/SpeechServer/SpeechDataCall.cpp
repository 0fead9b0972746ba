#include "SpeechServer/SpeechDataCall.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <utility>

namespace quorvel {

namespace {

// The request's empty locale means the recogniser's default; nothing else is checked here.
SpeechRecognizerConfiguration toConfiguration(const speech_input::SpeechDataRequest& request,
                                              const SpeechEngine& engine) {
  std::optional<QString> locale;
  if (!request.locale_identifier().empty()) locale = QString::fromStdString(request.locale_identifier());
  return SpeechRecognizerConfiguration(QString::fromStdString(request.audio_device_identifier()),
                                       request.channel_index(), std::move(locale), engine);
}

speech_input::SpeechDataResponse toTranscriptionResponse(const SpeechRecognizerResult& result) {
  speech_input::SpeechDataResponse response;
  if (result.noInput) {
    response.mutable_input_state()->set_no_input(*result.noInput);
    return response;
  }
  auto* transcription = response.mutable_transcription();
  transcription->set_text(result.text.toStdString());
  transcription->set_in_progress(result.inProgress);
  transcription->set_timestamp(result.timestamp);
  return response;
}

speech_input::SpeechDataResponse toShutdownResponse(const std::string& reason) {
  speech_input::SpeechDataResponse response;
  response.mutable_shutdown()->set_reason(reason);
  return response;
}

std::string describe(const SpeechRecognizerError& error) { return error.description().toStdString(); }

}  // namespace

SpeechDataCall::SpeechDataCall(const speech_input::SpeechDataRequest& request, ActorRuntime::Strand strand,
                               const SpeechEngine& engine, const SpeechRecognizerMaker& makeRecognizer,
                               std::shared_ptr<spdlog::logger> log, std::function<void()> onDeleted,
                               std::chrono::milliseconds keepAliveInterval)
    : strand_(std::move(strand)),
      log_(std::move(log)),
      onDeleted_(std::move(onDeleted)),
      deviceIdentifier_(request.audio_device_identifier()),
      channelIndex_(request.channel_index()),
      configuration_(toConfiguration(request, engine)),
      keepAliveInterval_(keepAliveInterval),
      keepAliveTimer_(strand_) {
  log_->debug("Speech request for deviceID: {} channel: {} requestLocale: {} -- resolved locale: {}",
              request.audio_device_identifier(), request.channel_index(), request.locale_identifier(),
              configuration_.locale.value_or(QStringLiteral("default")).toStdString());
  begin(makeRecognizer);
}

SpeechDataCall::~SpeechDataCall() {
  *alive_ = false;
  // The recogniser goes first, so a server that waits for its calls outlives every recogniser.
  results_.reset();
  recognizer_.reset();
  if (onDeleted_) onDeleted_();
}

template <typename F>
void SpeechDataCall::onStrand(F&& fn) {
  boost::asio::post(strand_, std::forward<F>(fn));
}

template <typename F>
auto SpeechDataCall::held(F fn) {
  ++heldCompletions_;
  return boost::asio::bind_executor(strand_, [this, fn = std::move(fn)](auto&&... results) mutable {
    --heldCompletions_;
    if (!grpcDone_) fn(std::forward<decltype(results)>(results)...);
    deleteWhenIdle();
  });
}

void SpeechDataCall::deleteWhenIdle() {
  if (grpcDone_ && heldCompletions_ == 0) delete this;
}

void SpeechDataCall::keepAlive() {
  keepAliveTimer_.expires_after(keepAliveInterval_);
  keepAliveTimer_.async_wait([this, alive = alive_](boost::system::error_code ec) {
    if (ec || !*alive) return;
    if (cancelled_ || phase_ == Phase::sendingShutdown || phase_ == Phase::stopping || phase_ == Phase::finished) {
      return;
    }
    // A send under way says as much; a write that gRPC holds back is not queued behind.
    if (outgoing_.empty()) {
      speech_input::SpeechDataResponse response;
      response.mutable_keep_alive();
      send(Sent::keepAlive, std::move(response));
    }
    keepAlive();
  });
}

void SpeechDataCall::send(Sent kind, speech_input::SpeechDataResponse response) {
  outgoing_.push_back(Outgoing{kind, std::move(response)});
  if (outgoing_.size() == 1) StartWrite(&outgoing_.front().response);
}

void SpeechDataCall::begin(const SpeechRecognizerMaker& makeRecognizer) {
  onStrand([this] { keepAlive(); });
  recognizer_ = makeRecognizer ? makeRecognizer(configuration_.speechEngine) : nullptr;
  if (!recognizer_) {
    onStrand([this] { fail(describe(SpeechRecognizerError::of(SpeechRecognizerError::Kind::nilRecognizer))); });
    return;
  }
  boost::asio::co_spawn(strand_, recognizer_->start(configuration_),
                        held([this](std::exception_ptr thrown, SpeechRecognizer::StartResult result) {
                          if (thrown) {
                            result = tl::make_unexpected(
                                SpeechRecognizerError::of(SpeechRecognizerError::Kind::recognitionFailed));
                          }
                          onStarted(std::move(result));
                        }));
}

void SpeechDataCall::onStarted(SpeechRecognizer::StartResult result) {
  if (phase_ != Phase::starting) {
    // The call failed while the recogniser started, and its way out (one shutdown response,
    // the recogniser's stop, the end) is already under way.
    if (result) results_ = std::move(*result);
    return;
  }
  if (!result) {
    fail(describe(result.error()));
    return;
  }
  results_ = std::move(*result);
  phase_ = Phase::streaming;
  if (cancelled_ || !results_) {
    endNormally();
    return;
  }
  speech_input::SpeechDataResponse ready;
  ready.mutable_model_ready();
  send(Sent::modelReady, std::move(ready));
  requestNextResult();
}

void SpeechDataCall::requestNextResult() {
  waitingForResult_ = true;
  results_->asyncNext(held([this](boost::system::error_code ec, std::optional<SpeechRecognizerResult> result) {
    waitingForResult_ = false;
    onNextResult(ec, std::move(result));
  }));
}

void SpeechDataCall::onNextResult(boost::system::error_code ec, std::optional<SpeechRecognizerResult> result) {
  if (ec || cancelled_) {
    // The caller went away while we waited: a normal end, no result will be sent.
    endNormally();
    return;
  }
  if (!result) {
    if (auto error = results_->error()) {
      fail(describe(*error));
    } else {
      endNormally();
    }
    return;
  }
  send(Sent::result, toTranscriptionResponse(*result));
}

void SpeechDataCall::OnWriteDone(bool ok) {
  onStrand([this, ok] { onWriteDone(ok); });
}

void SpeechDataCall::onWriteDone(bool ok) {
  const Sent sent = outgoing_.front().kind;
  outgoing_.pop_front();
  if (!ok) {
    // Nothing more gets through: the call has ended on the other side.
    outgoing_.clear();
    if (finishing_) {
      Finish(*std::exchange(finishing_, std::nullopt));
      return;
    }
    // A stop already under way (the call was cancelled, or recognition ended) ends the call.
    if (phase_ == Phase::stopping || phase_ == Phase::finished) return;
    if (sent == Sent::shutdown || phase_ == Phase::sendingShutdown) {
      stopRecognizerThen(
          [this] { finish(grpc::Status(grpc::StatusCode::CANCELLED, "the shutdown response could not be sent")); });
    } else {
      // The caller ended the call (or went) while a result was on its way: its doing, not the engine's.
      log_->info("Speech data call for {}:{} ended by its caller while results were being sent", deviceIdentifier_,
                 channelIndex_);
      stopRecognizerThen([this] { finish(grpc::Status(grpc::StatusCode::CANCELLED, "the call has ended")); });
    }
    return;
  }
  if (!outgoing_.empty()) {
    StartWrite(&outgoing_.front().response);
  } else if (finishing_) {
    Finish(*std::exchange(finishing_, std::nullopt));
    return;
  }
  switch (sent) {
    case Sent::keepAlive:
    case Sent::modelReady: return;
    case Sent::shutdown: stopRecognizerThen([this] { finish(grpc::Status(grpc::StatusCode::UNKNOWN, failure_)); }); return;
    case Sent::result: break;
  }
  if (cancelled_) {
    endNormally();
    return;
  }
  requestNextResult();
}

void SpeechDataCall::finish(grpc::Status status) {
  // gRPC takes one end, and only once no write is in flight.
  if (finishRequested_) return;
  finishRequested_ = true;
  if (outgoing_.empty()) {
    Finish(std::move(status));
  } else {
    finishing_ = std::move(status);
  }
}

void SpeechDataCall::OnCancel() {
  onStrand([this] {
    cancelled_ = true;
    // A pending wait ends at once; the next step then stops the recogniser.
    if (waitingForResult_ && results_) results_->cancelWaiting();
  });
}

void SpeechDataCall::fail(const std::string& reason) {
  log_->error("Speech engine error. {}", reason);
  failure_ = reason;
  phase_ = Phase::sendingShutdown;
  keepAliveTimer_.cancel();
  send(Sent::shutdown, toShutdownResponse(reason));
}

void SpeechDataCall::stopRecognizerThen(std::function<void()> next) {
  // One way out: a stop already under way ends the call itself.
  if (phase_ == Phase::stopping || phase_ == Phase::finished) return;
  phase_ = Phase::stopping;
  if (!recognizer_) {
    phase_ = Phase::finished;
    next();
    return;
  }
  boost::asio::co_spawn(strand_, recognizer_->stop(), held([this, next = std::move(next)](std::exception_ptr) {
                          phase_ = Phase::finished;
                          next();
                        }));
}

void SpeechDataCall::endNormally() {
  stopRecognizerThen([this] {
    log_->debug("Speech data request returning for {}:{}", deviceIdentifier_, channelIndex_);
    finish(grpc::Status::OK);
  });
}

void SpeechDataCall::OnDone() {
  // Deleted on the strand, after every handler already queued there and every completion
  // still to come.
  onStrand([this] {
    grpcDone_ = true;
    deleteWhenIdle();
  });
}

}  // namespace quorvel
