#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/CallsInFlight.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quorvel {

class TranscriptBroadcastClient;

// One running StreamTranscript call of a subscriber. gRPC's threads run its callbacks; they
// post every response and the call's end onto the client's strand and touch nothing else.
// The reader keeps itself (with its context and channel) alive until gRPC reports the end,
// and that last reference is let go on the strand, never on a gRPC thread. The call is in
// flight with the runtime until its end has been posted, so the runtime cancels and awaits it
// before it stops: posted later, the end would be dropped on the gRPC thread itself, and with
// it the process's last channel, whose end shuts down and joins that very thread.
class StreamTranscriptReader : public grpc::ClientReadReactor<sharing::StreamResponse> {
 public:
  // Once the runtime is quitting, no call starts: its end (cancelled) is posted at once.
  static std::shared_ptr<StreamTranscriptReader> start(std::shared_ptr<grpc::Channel> channel,
                                                       sharing::StreamRequest request,
                                                       std::weak_ptr<TranscriptBroadcastClient> client,
                                                       ActorRuntime::Strand strand, CallsInFlight& calls,
                                                       std::uint64_t callID);

  // Thread-safe; harmless after the end.
  void cancel();

  void OnReadDone(bool ok) override;
  void OnDone(const grpc::Status& status) override;

 private:
  StreamTranscriptReader(sharing::StreamRequest request, std::weak_ptr<TranscriptBroadcastClient> client,
                         ActorRuntime::Strand strand, std::uint64_t callID);

  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<sharing::TranscriptBroadcast::Stub> stub_;
  grpc::ClientContext context_;
  sharing::StreamRequest request_;
  sharing::StreamResponse response_;
  std::weak_ptr<TranscriptBroadcastClient> client_;
  ActorRuntime::Strand strand_;
  const std::uint64_t callID_;
  std::shared_ptr<StreamTranscriptReader> self_;
  std::atomic<bool> done_{false};
  // What the runtime's cancellation reaches: the context until the end, then nothing. It never
  // holds the reader, so the cancellation never ends up letting the reader (and channel) go.
  struct Cancelling {
    std::mutex mutex;
    grpc::ClientContext* context = nullptr;
  };
  std::shared_ptr<Cancelling> cancelling_;
  std::shared_ptr<CallsInFlight::Registration> registration_;
};

}  // namespace quorvel
