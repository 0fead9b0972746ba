#include "SpeechServer/SpeechInputProvider.h"

#include "Logging/Logging.h"
#include "SpeechServer/SpeechDataCall.h"

namespace quorvel {

SpeechInputProvider::SpeechInputProvider(const std::string& speechEngineIdentifier,
                                         SpeechRecognizerMaker makeRecognizer, ActorRuntime& runtime,
                                         std::chrono::milliseconds keepAliveInterval)
    : speechEngine_(SpeechEngine::fromIdentifier(QString::fromStdString(speechEngineIdentifier))),
      makeRecognizer_(std::move(makeRecognizer)),
      runtime_(runtime),
      keepAliveInterval_(keepAliveInterval),
      log_(Logging::logger("Speech Input")) {}

SpeechInputProvider::~SpeechInputProvider() { waitForCallsToEnd(); }

grpc::ServerWriteReactor<speech_input::SpeechDataResponse>* SpeechInputProvider::SpeechData(
    grpc::CallbackServerContext*, const speech_input::SpeechDataRequest* request) {
  {
    std::lock_guard lock(mutex_);
    ++liveCalls_;
  }
  return new SpeechDataCall(*request, runtime_.makeStrand(), speechEngine_, makeRecognizer_, log_,
                            [this] { callDeleted(); }, keepAliveInterval_);
}

void SpeechInputProvider::callDeleted() {
  std::lock_guard lock(mutex_);
  --liveCalls_;
  callsChanged_.notify_all();
}

void SpeechInputProvider::waitForCallsToEnd() {
  std::unique_lock lock(mutex_);
  callsChanged_.wait(lock, [this] { return liveCalls_ == 0; });
}

std::size_t SpeechInputProvider::liveCallCount() const {
  std::lock_guard lock(mutex_);
  return liveCalls_;
}

}  // namespace quorvel
