#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechServer/SpeechRecognizerMaker.h"

#include "speech_input.grpc.pb.h"

#include <boost/asio/steady_timer.hpp>

#include <grpcpp/support/server_callback.h>
#include <spdlog/logger.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// One SpeechData call: builds a recogniser for the request, relays its results
// in order, one send at a time, and ends with OK when recognition ends, or with
// one shutdown response and an error status when it fails. While nothing else is
// sent it sends a keep-alive every kKeepAliveInterval, so the application can tell
// that this process still answers. The recogniser is stopped on every way out. All
// state lives on the call's own strand; the gRPC callbacks only post onto it.
// Deletes itself once gRPC is done with it and no completion of its own (the
// recogniser's start or stop, a wait for a result) is still to come.
class SpeechDataCall final : public grpc::ServerWriteReactor<speech_input::SpeechDataResponse> {
 public:
  static constexpr std::chrono::milliseconds kKeepAliveInterval{400};

  SpeechDataCall(const speech_input::SpeechDataRequest& request, ActorRuntime::Strand strand,
                 const SpeechEngine& engine, const SpeechRecognizerMaker& makeRecognizer,
                 std::shared_ptr<spdlog::logger> log,
                 std::function<void()> onDeleted,
                 std::chrono::milliseconds keepAliveInterval = kKeepAliveInterval);
  ~SpeechDataCall() override;

  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;

 private:
  enum class Phase { starting, streaming, sendingShutdown, stopping, finished };
  enum class Sent { result, keepAlive, modelReady, shutdown };
  struct Outgoing {
    Sent kind;
    speech_input::SpeechDataResponse response;
  };

  void begin(const SpeechRecognizerMaker& makeRecognizer);
  void onStarted(SpeechRecognizer::StartResult result);
  void requestNextResult();
  void onNextResult(boost::system::error_code ec, std::optional<SpeechRecognizerResult> result);
  void onWriteDone(bool ok);
  // Queues a response; one write is in flight at a time.
  void send(Sent kind, speech_input::SpeechDataResponse response);
  void keepAlive();
  void fail(const std::string& reason);
  void stopRecognizerThen(std::function<void()> next);
  void endNormally();
  void finish(grpc::Status status);

  template <typename F>
  void onStrand(F&& fn);
  // A completion that keeps the call alive until it has run; once gRPC is done with the
  // call it runs nothing but the call's end.
  template <typename F>
  auto held(F fn);
  void deleteWhenIdle();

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
  std::deque<Outgoing> outgoing_;  // the front is being written and must outlive its write
  std::optional<grpc::Status> finishing_;  // held back until the write in flight is done
  bool finishRequested_ = false;
  const std::chrono::milliseconds keepAliveInterval_;
  boost::asio::steady_timer keepAliveTimer_;
  int heldCompletions_ = 0;
  bool grpcDone_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
