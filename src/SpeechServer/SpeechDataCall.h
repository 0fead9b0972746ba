#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechServer/SpeechRecognizerMaker.h"

#include "speech_input.grpc.pb.h"

#include <grpcpp/support/server_callback.h>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// One SpeechData call: builds a recogniser for the request, relays its results
// in order, one send at a time, and ends with OK when recognition ends, or with
// one shutdown response and an error status when it fails. The recogniser is
// stopped on every way out. All state lives on the call's own strand; the gRPC
// callbacks only post onto it. Deletes itself when gRPC is done with it.
class SpeechDataCall final : public grpc::ServerWriteReactor<speech_input::SpeechDataResponse> {
 public:
  SpeechDataCall(const speech_input::SpeechDataRequest& request, ActorRuntime::Strand strand,
                 const SpeechEngine& engine, const SpeechRecognizerMaker& makeRecognizer,
                 std::shared_ptr<spdlog::logger> log,
                 std::function<void()> onDeleted);
  ~SpeechDataCall() override;

  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;

 private:
  enum class Phase { starting, streaming, sendingShutdown, stopping, finished };

  void begin(const SpeechRecognizerMaker& makeRecognizer);
  void onStarted(SpeechRecognizer::StartResult result);
  void requestNextResult();
  void onNextResult(boost::system::error_code ec, std::optional<SpeechRecognizerResult> result);
  void onWriteDone(bool ok);
  void fail(const std::string& reason);
  void stopRecognizerThen(std::function<void()> next);
  void endNormally();

  template <typename F>
  void onStrand(F&& fn);

  ActorRuntime::Strand strand_;
  std::shared_ptr<spdlog::logger> log_;
  std::function<void()> onDeleted_;
  const std::string deviceIdentifier_;
  const std::int64_t channelIndex_;
  SpeechRecognizerConfiguration configuration_;

  Phase phase_ = Phase::starting;
  std::unique_ptr<SpeechRecognizer> recognizer_;
  std::shared_ptr<SpeechResultStream> results_;
  bool cancelled_ = false;
  bool waitingForResult_ = false;
  std::string failure_;
  speech_input::SpeechDataResponse response_;  // must outlive its pending write
};

}  // namespace quorvel
