#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechServer/SpeechInputRecognizer.h"

#include "speech_input.grpc.pb.h"

#include <spdlog/logger.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quorvel {

// The server side of "speech_input.SpeechInput": every SpeechData call gets its
// own recogniser from the factory and runs on its own strand of `runtime`, so
// calls run side by side. Any other method is answered as unimplemented by gRPC.
class SpeechInputProvider final : public speech_input::SpeechInput::CallbackService {
 public:
  SpeechInputProvider(SpeechInputRecognizerFactory makeRecognizer, ActorRuntime& runtime);
  ~SpeechInputProvider() override;

  grpc::ServerWriteReactor<speech_input::SpeechDataResponse>* SpeechData(
      grpc::CallbackServerContext* context, const speech_input::SpeechDataRequest* request) override;

  // Blocks until every call object is gone (after the server's shutdown).
  void waitForCallsToEnd();
  std::size_t liveCallCount() const;

 private:
  void callDeleted();

  const SpeechInputRecognizerFactory makeRecognizer_;
  ActorRuntime& runtime_;
  std::shared_ptr<spdlog::logger> log_;
  mutable std::mutex mutex_;
  std::condition_variable callsChanged_;
  std::size_t liveCalls_ = 0;
};

}  // namespace quorvel
