#include "SpeechServer/SpeechDataCall.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

namespace quorvel {

namespace {

SpeechInputRequest toSpeechInputRequest(const speech_input::SpeechDataRequest& request) {
  SpeechInputRequest out;
  out.deviceIdentifier = request.audio_device_identifier();
  out.channelIndex = static_cast<std::int64_t>(request.channel_index());
  if (!request.locale_identifier().empty()) out.localeIdentifier = request.locale_identifier();
  return out;
}

speech_input::SpeechDataResponse toTranscriptionResponse(const SpeechInputResult& result) {
  speech_input::SpeechDataResponse response;
  auto* transcription = response.mutable_transcription();
  transcription->set_text(result.text);
  transcription->set_in_progress(result.inProgress);
  transcription->set_timestamp(result.timestamp);
  return response;
}

speech_input::SpeechDataResponse toShutdownResponse(const std::string& reason) {
  speech_input::SpeechDataResponse response;
  response.mutable_shutdown()->set_reason(reason);
  return response;
}

}  // namespace

SpeechDataCall::SpeechDataCall(const speech_input::SpeechDataRequest& request, ActorRuntime::Strand strand,
                               const SpeechInputRecognizerFactory& makeRecognizer,
                               std::shared_ptr<spdlog::logger> log, std::function<void()> onDeleted)
    : strand_(std::move(strand)),
      log_(std::move(log)),
      onDeleted_(std::move(onDeleted)),
      deviceIdentifier_(request.audio_device_identifier()),
      channelIndex_(request.channel_index()),
      request_(toSpeechInputRequest(request)) {
  // The factory is called here, on the gRPC thread, so the provider needs no copy per call.
  begin(makeRecognizer);
}

SpeechDataCall::~SpeechDataCall() {
  if (onDeleted_) onDeleted_();
}

template <typename F>
void SpeechDataCall::onStrand(F&& fn) {
  boost::asio::post(strand_, std::forward<F>(fn));
}

void SpeechDataCall::begin(const SpeechInputRecognizerFactory& makeRecognizer) {
  log_->debug("Speech request for deviceID: {} channel: {} requestLocale: {} -- resolved locale: {}",
              request_.deviceIdentifier, request_.channelIndex, request_.localeIdentifier.value_or(""),
              request_.localeIdentifier.value_or("default"));
  recognizer_ = makeRecognizer ? makeRecognizer() : nullptr;
  if (!recognizer_) {
    onStrand([this] { fail("No speech recognizer is available."); });
    return;
  }
  onStrand([this] {
    recognizer_->start(request_, [this](SpeechInputRecognizer::StartResult result) {
      onStrand([this, result = std::move(result)]() mutable { onStarted(std::move(result)); });
    });
  });
}

void SpeechDataCall::onStarted(SpeechInputRecognizer::StartResult result) {
  if (!result) {
    fail(result.error());
    return;
  }
  results_ = std::move(*result);
  phase_ = Phase::streaming;
  if (cancelled_) {
    endNormally();
    return;
  }
  requestNextResult();
}

void SpeechDataCall::requestNextResult() {
  waitingForResult_ = true;
  results_->asyncNext(boost::asio::bind_executor(
      strand_, [this](boost::system::error_code ec, std::optional<SpeechInputResult> result) {
        waitingForResult_ = false;
        onNextResult(ec, std::move(result));
      }));
}

void SpeechDataCall::onNextResult(boost::system::error_code ec, std::optional<SpeechInputResult> result) {
  if (ec || cancelled_) {
    // The caller went away while we waited: a normal end, no result will be sent.
    endNormally();
    return;
  }
  if (!result) {
    if (auto error = results_->error()) {
      fail(*error);
    } else {
      endNormally();
    }
    return;
  }
  response_ = toTranscriptionResponse(*result);
  StartWrite(&response_);
}

void SpeechDataCall::OnWriteDone(bool ok) {
  onStrand([this, ok] { onWriteDone(ok); });
}

void SpeechDataCall::onWriteDone(bool ok) {
  if (phase_ == Phase::sendingShutdown) {
    stopRecognizerThen([this, ok] {
      if (ok) {
        Finish(grpc::Status(grpc::StatusCode::UNKNOWN, failure_));
      } else {
        Finish(grpc::Status(grpc::StatusCode::CANCELLED, "the shutdown response could not be sent"));
      }
    });
    return;
  }
  if (!ok) {
    fail("The speech data could not be sent: the call has ended.");
    return;
  }
  if (cancelled_) {
    endNormally();
    return;
  }
  requestNextResult();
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
  response_ = toShutdownResponse(reason);
  StartWrite(&response_);
}

void SpeechDataCall::stopRecognizerThen(std::function<void()> next) {
  phase_ = Phase::stopping;
  if (!recognizer_) {
    phase_ = Phase::finished;
    next();
    return;
  }
  recognizer_->stop([this, next = std::move(next)]() mutable {
    onStrand([this, next = std::move(next)] {
      phase_ = Phase::finished;
      next();
    });
  });
}

void SpeechDataCall::endNormally() {
  stopRecognizerThen([this] {
    log_->debug("Speech data request returning for {}:{}", deviceIdentifier_, channelIndex_);
    Finish(grpc::Status::OK);
  });
}

void SpeechDataCall::OnDone() {
  // Deleted on the strand, after every handler already queued there.
  onStrand([this] { delete this; });
}

}  // namespace quorvel
