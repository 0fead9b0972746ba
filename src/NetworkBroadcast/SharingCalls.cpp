#include "NetworkBroadcast/SharingCalls.h"

#include "Model/NetworkChannelSource.h"
#include "Model/NetworkHostValidation.h"
#include "NetworkBroadcast/SharingChannel.h"

#include <boost/asio/post.hpp>
#include <grpcpp/client_context.h>

#include <memory>

namespace quorvel {

namespace {

// One unary call: the channel, stub and context live here until the answer has been handed
// over on the strand, where they are released (never on a gRPC thread).
template <typename Request, typename Response>
struct UnaryCall : std::enable_shared_from_this<UnaryCall<Request, Response>> {
  using Method = void (sharing::TranscriptBroadcast::Stub::async_interface::*)(
      grpc::ClientContext*, const Request*, Response*, std::function<void(grpc::Status)>);

  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<sharing::TranscriptBroadcast::Stub> stub;
  grpc::ClientContext context;
  Request request;
  Response response;

  static void run(ActorRuntime::Strand strand, const QString& host, std::uint16_t port, Request request, Method method,
                  std::function<void(tl::expected<Response, ClientError>)> done) {
    if (!isAcceptableNetworkHost(host)) {
      boost::asio::post(strand, [done = std::move(done)] {
        done(tl::make_unexpected(ClientError::unresolved(QStringLiteral("Invalid host or port"))));
      });
      return;
    }
    auto call = std::make_shared<UnaryCall>();
    call->channel = makeSharingChannel(host, port);
    call->stub = sharing::TranscriptBroadcast::NewStub(call->channel);
    call->request = std::move(request);
    // A refused connection fails at once (the next address is tried); one that hangs is cut
    // off by the deadline.
    call->context.set_deadline(std::chrono::system_clock::now() + SharingCalls::kConnectionWait);
    auto* raw = call.get();
    (call->stub->async()->*method)(&raw->context, &raw->request, &raw->response,
                                   [call, strand, done = std::move(done)](grpc::Status status) mutable {
                                     boost::asio::post(strand, [call = std::move(call), done = std::move(done),
                                                                status = std::move(status)]() mutable {
                                       if (status.ok()) {
                                         done(std::move(call->response));
                                       } else {
                                         done(tl::make_unexpected(ClientError::transport(
                                             QString::fromStdString(status.error_message()))));
                                       }
                                       call.reset();
                                     });
                                   });
  }
};

using DiscoveryCall = UnaryCall<sharing::DiscoveryRequest, sharing::DiscoveryResponse>;

template <typename Request>
void validate(ActorRuntime& runtime, const QString& host, std::uint16_t port, Request request,
              typename UnaryCall<Request, sharing::ValidatePasswordResponse>::Method method,
              SharingCalls::Completion<bool> done) {
  UnaryCall<Request, sharing::ValidatePasswordResponse>::run(
      runtime.makeStrand(), host, port, std::move(request), method,
      [done = std::move(done)](tl::expected<sharing::ValidatePasswordResponse, ClientError> result) {
        if (!result) {
          done(tl::make_unexpected(result.error()));
        } else {
          done(result->valid());
        }
      });
}

// Tries the endpoints one after another until one answers.
struct DiscoveryAttempts : std::enable_shared_from_this<DiscoveryAttempts> {
  ActorRuntime::Strand strand;
  std::vector<NetworkEndpoint> endpoints;
  std::size_t next = 0;
  SharingCalls::Completion<sharing::DiscoveryResponse> done;

  DiscoveryAttempts(ActorRuntime::Strand s) : strand(std::move(s)) {}

  void tryNext() {
    while (next < endpoints.size()) {
      const auto endpoint = endpoints[next++];
      if (!isAcceptableNetworkHost(endpoint.host) || endpoint.port < 0 || endpoint.port > 65535) continue;
      DiscoveryCall::run(strand, endpoint.host, static_cast<std::uint16_t>(endpoint.port), {},
                         &sharing::TranscriptBroadcast::Stub::async_interface::GetAvailableChannels,
                         [self = shared_from_this()](tl::expected<sharing::DiscoveryResponse, ClientError> result) {
                           if (result) {
                             self->done(std::move(*result));
                           } else {
                             self->tryNext();
                           }
                         });
      return;
    }
    boost::asio::post(strand, [done = std::move(done)] {
      done(tl::make_unexpected(ClientError{ClientError::Kind::noAnsweringAddress, {}}));
    });
  }
};

}  // namespace

void SharingCalls::getAvailableChannels(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                        Completion<sharing::DiscoveryResponse> done) {
  DiscoveryCall::run(runtime.makeStrand(), host, port, {},
                     &sharing::TranscriptBroadcast::Stub::async_interface::GetAvailableChannels, std::move(done));
}

void SharingCalls::getAvailableChannels(ActorRuntime& runtime, const DiscoveredService& service,
                                        Completion<sharing::DiscoveryResponse> done) {
  auto attempts = std::make_shared<DiscoveryAttempts>(runtime.makeStrand());
  attempts->done = std::move(done);
  for (const auto& endpoint : NetworkChannelSource::orderedEndpoints(service)) attempts->endpoints.push_back(endpoint);
  attempts->tryNext();
}

void SharingCalls::validateMachinePassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                           const QString& password, Completion<bool> done) {
  sharing::ValidatePasswordRequest request;
  request.set_machine_password(password.toStdString());
  validate(runtime, host, port, std::move(request),
           &sharing::TranscriptBroadcast::Stub::async_interface::ValidateMachinePassword, std::move(done));
}

void SharingCalls::validateChannelPassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                           const QString& machinePassword, const QString& channelID,
                                           const QString& channelPassword, Completion<bool> done) {
  sharing::ValidateChannelPasswordRequest request;
  request.set_machine_password(machinePassword.toStdString());
  request.set_channel_id(channelID.toStdString());
  request.set_channel_password(channelPassword.toStdString());
  validate(runtime, host, port, std::move(request),
           &sharing::TranscriptBroadcast::Stub::async_interface::ValidateChannelPassword, std::move(done));
}

void SharingCalls::validateGroupPassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                         const QString& machinePassword, const QString& groupID,
                                         const QString& groupPassword, Completion<bool> done) {
  sharing::ValidateGroupPasswordRequest request;
  request.set_machine_password(machinePassword.toStdString());
  request.set_group_id(groupID.toStdString());
  request.set_group_password(groupPassword.toStdString());
  validate(runtime, host, port, std::move(request),
           &sharing::TranscriptBroadcast::Stub::async_interface::ValidateGroupPassword, std::move(done));
}

}  // namespace quorvel
