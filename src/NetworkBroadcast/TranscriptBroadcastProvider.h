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
// StreamTranscript on the completion-queue API (its calls are StreamTranscriptCalls'), the
// one-shot calls on callbacks.
using Base = Broadcast::WithAsyncMethod_StreamTranscript<Broadcast::WithCallbackMethod_GetAvailableChannels<
    Broadcast::WithCallbackMethod_ValidateMachinePassword<Broadcast::WithCallbackMethod_ValidateChannelPassword<
        Broadcast::WithCallbackMethod_ValidateGroupPassword<Broadcast::Service>>>>>;
}  // namespace provider_detail

// The five methods of "transcript_broadcast.TranscriptBroadcast" on the publishing side.
// Subscriptions are admitted on the server's strand; discovery and password checks are
// answered at once from the catalog. A request with oversized fields is refused with
// INVALID_ARGUMENT and changes nothing.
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
  grpc::ServerUnaryReactor* GetAvailableChannels(grpc::CallbackServerContext* context,
                                                 const sharing::DiscoveryRequest* request,
                                                 sharing::DiscoveryResponse* response) override;
  grpc::ServerUnaryReactor* ValidateMachinePassword(grpc::CallbackServerContext* context,
                                                    const sharing::ValidatePasswordRequest* request,
                                                    sharing::ValidatePasswordResponse* response) override;
  grpc::ServerUnaryReactor* ValidateChannelPassword(grpc::CallbackServerContext* context,
                                                    const sharing::ValidateChannelPasswordRequest* request,
                                                    sharing::ValidatePasswordResponse* response) override;
  grpc::ServerUnaryReactor* ValidateGroupPassword(grpc::CallbackServerContext* context,
                                                  const sharing::ValidateGroupPasswordRequest* request,
                                                  sharing::ValidatePasswordResponse* response) override;

 private:
  std::weak_ptr<TranscriptBroadcastServer> server_;
  ActorRuntime::Strand strand_;
  std::shared_ptr<SharingCatalog> catalog_;
};

}  // namespace quorvel
