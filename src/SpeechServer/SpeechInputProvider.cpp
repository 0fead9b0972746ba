/*
 * Answers each SpeechData request with a reactor that deletes itself: a RefusedCall when keys are
 * set and the client's does not match, otherwise a SpeechDataCall on a strand of its own. Served
 * calls are counted under mutex_, down again through callDeleted(), and waitForCallsToEnd() blocks
 * until none is left.
 */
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

// Live calls report their end through a callback that captures this, so the provider must outlast
// them.
SpeechInputProvider::~SpeechInputProvider() { waitForCallsToEnd(); }

namespace {

// A call from another program: ended at once, nothing captured for it.
class RefusedCall final : public grpc::ServerWriteReactor<speech_input::SpeechDataResponse> {
 public:
  RefusedCall() { Finish(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not the process that started this helper")); }
  void OnDone() override { delete this; }
};

}  // namespace

grpc::ServerWriteReactor<speech_input::SpeechDataResponse>* SpeechInputProvider::SpeechData(
    grpc::CallbackServerContext* context, const speech_input::SpeechDataRequest* request) {
  if (keys_) {
    if (!HelperKeys::matches(context->client_metadata(), HelperKeys::kClientHeader, keys_->client)) {
      log_->info("Refused a speech data call from a process other than the one that started this helper");
      return new RefusedCall();
    }
    // Added before the call exists, since initial metadata goes out with its first write or its
    // finish.
    context->AddInitialMetadata(HelperKeys::kHelperHeader, keys_->helper);
  }
  {
    // Counted before construction, so the matching decrement cannot come first and wrap the
    // unsigned count.
    std::lock_guard lock(mutex_);
    ++liveCalls_;
  }
  return new SpeechDataCall(*request, runtime_.makeStrand(), speechEngine_, makeRecognizer_, log_,
                            [this] { callDeleted(); }, keepAliveInterval_);
}

void SpeechInputProvider::callDeleted() {
  std::lock_guard lock(mutex_);
  --liveCalls_;
  // Notified under the lock, so a waiting destructor cannot free callsChanged_ while notify_all
  // still uses it.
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
