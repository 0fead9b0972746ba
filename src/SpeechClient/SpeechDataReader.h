#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/HelperKeys.h"

#include "speech_input.grpc.pb.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel {

class SpeechClient;

// One running "SpeechData" call. gRPC's threads run its callbacks; they touch
// no client state and post every response and the call's end onto the client's
// strand. The reader keeps itself (with its context and channel) alive until gRPC
// reports the end, and that last reference is let go on the strand: a gRPC thread
// must never release the last channel, since the channel's end joins gRPC's own
// callback threads and may shut the library down.
class SpeechDataReader : public grpc::ClientReadReactor<speech_input::SpeechDataResponse> {
 public:
  static std::shared_ptr<SpeechDataReader> start(std::shared_ptr<grpc::Channel> channel,
                                                 speech_input::SpeechInput::Stub& stub,
                                                 speech_input::SpeechDataRequest request, const HelperKeys& keys,
                                                 std::weak_ptr<SpeechClient> client, ActorRuntime::Strand strand,
                                                 std::uint64_t callID);

  std::uint64_t callID() const { return callID_; }

  // Thread-safe; nothing once gRPC has reported the end, which follows through OnDone.
  void cancel();
  // Whether gRPC has reported the end. Any thread.
  bool isDone() const;
  // Blocks until gRPC has reported the end, or `timeout` passes. Never on a gRPC thread.
  bool waitUntilDone(std::chrono::milliseconds timeout) const;

  void OnReadDone(bool ok) override;
  void OnDone(const grpc::Status& status) override;

 private:
  // Outlives the reader, so OnDone can report the end after the reader may be gone.
  struct Ending {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };

  SpeechDataReader(speech_input::SpeechDataRequest request, std::weak_ptr<SpeechClient> client,
                   ActorRuntime::Strand strand, std::uint64_t callID);

  // Whether the server proved to be this client's helper; read and set by the reads alone.
  bool fromOwnHelper();

  std::shared_ptr<grpc::Channel> channel_;
  grpc::ClientContext context_;
  std::string helperKey_;
  bool proven_ = false;
  std::atomic<bool> foreign_ = false;
  speech_input::SpeechDataRequest request_;
  speech_input::SpeechDataResponse response_;
  std::weak_ptr<SpeechClient> client_;
  ActorRuntime::Strand strand_;
  const std::uint64_t callID_;
  std::shared_ptr<SpeechDataReader> self_;
  const std::shared_ptr<Ending> ending_ = std::make_shared<Ending>();
};

}  // namespace quorvel
