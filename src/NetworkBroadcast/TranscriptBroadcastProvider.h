#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingCatalog.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <memory>

namespace quorvel {

class TranscriptBroadcastServer;

namespace provider_detail {
using Broadcast = sharing::TranscriptBroadcast;
// Subscriptions take and send bytes, so that an entry is serialised once for all subscribers.
using Base = Broadcast::WithRawMethod_StreamTranscript<Broadcast::WithAsyncMethod_GetAvailableChannels<
    Broadcast::WithAsyncMethod_ValidateMachinePassword<Broadcast::WithAsyncMethod_ValidateChannelPassword<
        Broadcast::WithAsyncMethod_ValidateGroupPassword<Broadcast::Service>>>>>;
}  // namespace provider_detail

// The five methods of "transcript_broadcast.TranscriptBroadcast" on the publishing side, on
// gRPC's completion-queue API (BroadcastServerCalls takes the calls). Subscriptions are
// admitted on the server's strand; discovery and password checks are answered at once from
// the catalog. A request with oversized fields is refused with INVALID_ARGUMENT and changes
// nothing.
class TranscriptBroadcastProvider final : public provider_detail::Base {
 public:
  // Longest accepted text in any request field.
  static constexpr std::size_t kMaxFieldBytes = 1024;

  TranscriptBroadcastProvider(std::weak_ptr<TranscriptBroadcastServer> server, ActorRuntime::Strand strand,
                              std::shared_ptr<SharingCatalog> catalog);

  // A StreamTranscript call arrived (any thread); `stream` answers it.
  void subscribe(const sharing::StreamRequest& request, const std::shared_ptr<ResponseStream>& stream);
  // A StreamTranscript call is over (the thread that drains the calls).
  void unsubscribe(const ResponseStream* stream);
  // The one-shot calls' answers (any thread).
  grpc::Status discover(const sharing::DiscoveryRequest& request, sharing::DiscoveryResponse* response) const;
  grpc::Status checkMachinePassword(const sharing::ValidatePasswordRequest& request,
                                    sharing::ValidatePasswordResponse* response) const;
  grpc::Status checkChannelPassword(const sharing::ValidateChannelPasswordRequest& request,
                                    sharing::ValidatePasswordResponse* response) const;
  grpc::Status checkGroupPassword(const sharing::ValidateGroupPasswordRequest& request,
                                  sharing::ValidatePasswordResponse* response) const;

 private:
  std::weak_ptr<TranscriptBroadcastServer> server_;
  ActorRuntime::Strand strand_;
  std::shared_ptr<SharingCatalog> catalog_;
};

}  // namespace quorvel
