#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <cstdint>
#include <memory>

namespace quorvel {

class TranscriptBroadcastClient;

// One running StreamTranscript call of a subscriber. gRPC's threads run its callbacks; they
// post every response and the call's end onto the client's strand and touch nothing else.
// The reader keeps itself (with its context and channel) alive until gRPC reports the end,
// and that last reference is let go on the strand, never on a gRPC thread.
class StreamTranscriptReader : public grpc::ClientReadReactor<sharing::StreamResponse> {
 public:
  static std::shared_ptr<StreamTranscriptReader> start(std::shared_ptr<grpc::Channel> channel,
                                                       sharing::StreamRequest request,
                                                       std::weak_ptr<TranscriptBroadcastClient> client,
                                                       ActorRuntime::Strand strand, std::uint64_t callID);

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
};

}  // namespace quorvel
