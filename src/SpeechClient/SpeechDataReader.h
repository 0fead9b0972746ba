#pragma once

#include "CommonHelpers/ActorRuntime.h"

#include "speech_input.grpc.pb.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>

namespace quorvel {

class SpeechClient;

// One running "SpeechData" call. gRPC's threads run its callbacks; they touch
// no client state and post every response and the call's end onto the client's
// strand. Keeps itself alive until gRPC reports the end.
class SpeechDataReader : public grpc::ClientReadReactor<speech_input::SpeechDataResponse> {
 public:
  static std::shared_ptr<SpeechDataReader> start(std::shared_ptr<grpc::Channel> channel,
                                                 speech_input::SpeechInput::Stub& stub,
                                                 speech_input::SpeechDataRequest request,
                                                 std::weak_ptr<SpeechClient> client, ActorRuntime::Strand strand,
                                                 std::uint64_t callID);

  // Thread-safe; the end follows through OnDone.
  void cancel() { context_.TryCancel(); }
  // Blocks until gRPC has reported the end, or `timeout` passes. Never on a gRPC thread.
  bool waitUntilDone(std::chrono::milliseconds timeout);

  void OnReadDone(bool ok) override;
  void OnDone(const grpc::Status& status) override;

 private:
  SpeechDataReader(speech_input::SpeechDataRequest request, std::weak_ptr<SpeechClient> client,
                   ActorRuntime::Strand strand, std::uint64_t callID);

  // The channel stays until the call has ended, whenever its client goes.
  std::shared_ptr<grpc::Channel> channel_;
  grpc::ClientContext context_;
  speech_input::SpeechDataRequest request_;
  speech_input::SpeechDataResponse response_;
  std::weak_ptr<SpeechClient> client_;
  ActorRuntime::Strand strand_;
  const std::uint64_t callID_;
  std::shared_ptr<SpeechDataReader> self_;
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

}  // namespace quorvel
