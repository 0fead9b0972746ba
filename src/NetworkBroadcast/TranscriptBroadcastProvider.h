#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/SharingCatalog.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <memory>

namespace quorvel {

class TranscriptBroadcastServer;

// The five methods of "transcript_broadcast.TranscriptBroadcast" on the publishing side.
// Subscriptions are admitted on the server's strand; discovery and password checks are
// answered at once from the catalog. A request with oversized fields is refused with
// INVALID_ARGUMENT and changes nothing.
class TranscriptBroadcastProvider final : public sharing::TranscriptBroadcast::CallbackService {
 public:
  // Longest accepted text in any request field.
  static constexpr std::size_t kMaxFieldBytes = 1024;

  TranscriptBroadcastProvider(std::weak_ptr<TranscriptBroadcastServer> server, ActorRuntime::Strand strand,
                              std::shared_ptr<SharingCatalog> catalog);

  grpc::ServerWriteReactor<sharing::StreamResponse>* StreamTranscript(grpc::CallbackServerContext* context,
                                                                       const sharing::StreamRequest* request) override;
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
