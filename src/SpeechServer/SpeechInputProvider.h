#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/HelperKeys.h"
#include "SpeechRecognition/SpeechEngine.h"
#include "SpeechServer/SpeechDataCall.h"
#include "SpeechServer/SpeechRecognizerMaker.h"

#include "speech_input.grpc.pb.h"

#include <spdlog/logger.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// The server side of "speech_input.SpeechInput": every SpeechData call gets its
// own recogniser for the process's engine and runs on its own strand of
// `runtime`, so calls run side by side. Any other method is answered as
// unimplemented by gRPC.
class SpeechInputProvider final : public speech_input::SpeechInput::CallbackService {
 public:
  // The engine is read from its identifier once: "apple-26" or else "apple".
  SpeechInputProvider(const std::string& speechEngineIdentifier, SpeechRecognizerMaker makeRecognizer,
                      ActorRuntime& runtime,
                      std::chrono::milliseconds keepAliveInterval = SpeechDataCall::kKeepAliveInterval);

  const SpeechEngine& speechEngine() const { return speechEngine_; }
  ~SpeechInputProvider() override;

  // With keys, a call is served only when it shows the client key, and is answered with the
  // helper key; set before the server starts.
  void requireKeys(HelperKeys keys) { keys_ = std::move(keys); }

  grpc::ServerWriteReactor<speech_input::SpeechDataResponse>* SpeechData(
      grpc::CallbackServerContext* context, const speech_input::SpeechDataRequest* request) override;

  // Blocks until every call object is gone (after the server's shutdown).
  void waitForCallsToEnd();
  std::size_t liveCallCount() const;

 private:
  void callDeleted();

  const SpeechEngine speechEngine_;
  const SpeechRecognizerMaker makeRecognizer_;
  ActorRuntime& runtime_;
  const std::chrono::milliseconds keepAliveInterval_;
  std::optional<HelperKeys> keys_;
  std::shared_ptr<spdlog::logger> log_;
  mutable std::mutex mutex_;
  std::condition_variable callsChanged_;
  std::size_t liveCalls_ = 0;
};

}  // namespace quorvel
