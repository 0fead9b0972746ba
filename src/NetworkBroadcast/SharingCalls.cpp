#include "NetworkBroadcast/SharingCalls.h"

#include "Model/NetworkChannelSource.h"
#include "Model/NetworkHostValidation.h"
#include "NetworkBroadcast/MdnsHostResolver.h"
#include "NetworkBroadcast/SharingChannel.h"

#include <boost/asio/post.hpp>
#include <grpcpp/client_context.h>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

template <typename Request, typename Response>
using Method = void (sharing::TranscriptBroadcast::Stub::async_interface::*)(grpc::ClientContext*, const Request*,
                                                                            Response*,
                                                                            std::function<void(grpc::Status)>);

// One unary call to one numeric address or host name: the channel, stub and context live
// here until the answer has been handed over on the strand, where they are released (never
// on a gRPC thread).
template <typename Request, typename Response>
struct UnaryCall {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<sharing::TranscriptBroadcast::Stub> stub;
  grpc::ClientContext context;
  Request request;
  Response response;

  static void run(ActorRuntime::Strand strand, const NetworkEndpoint& endpoint, Request request,
                  Method<Request, Response> method, std::function<void(tl::expected<Response, ClientError>)> done) {
    auto call = std::make_shared<UnaryCall>();
    call->channel = makeSharingChannel(endpoint.host, static_cast<std::uint16_t>(endpoint.port));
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
                                         done(tl::make_unexpected(
                                             ClientError::undelivered(status.error_code(), status.error_message())));
                                       }
                                       call.reset();
                                     });
                                   });
  }
};

// One question to a machine known by its endpoints. ".local" names are looked up over
// multicast DNS first (gRPC's resolver cannot) and their addresses take their place; then
// the endpoints are dialled in order until one answers. The lookup's resolver belongs to
// this object, and its answer keeps the object alive until the strand has it.
template <typename Request, typename Response>
struct Attempts : std::enable_shared_from_this<Attempts<Request, Response>> {
  ActorRuntime::Strand strand;
  std::vector<NetworkEndpoint> endpoints;
  // A discovered machine's several addresses: none answering is an error of its own.
  bool discovered = false;
  Request request;
  Method<Request, Response> method = nullptr;
  SharingCalls::Completion<Response> done;
  std::size_t next = 0;
  std::optional<ClientError> lastError;
  std::unique_ptr<MdnsHostResolver> mdns;

  explicit Attempts(ActorRuntime::Strand s) : strand(std::move(s)) {}

  void start() {
    const auto name = MdnsHostResolver::firstMdnsEndpoint(endpoints);
    if (!name) {
      tryNext();
      return;
    }
    mdns = std::make_unique<MdnsHostResolver>();
    // Answered on Avahi's thread, which must not let the resolver go: only the strand does.
    mdns->resolve(name->host, [self = this->shared_from_this(), name = *name](QStringList addresses) mutable {
      const auto strand = self->strand;
      boost::asio::post(strand, [self = std::move(self), name, addresses = std::move(addresses)] {
        self->mdns.reset();
        const auto resolved = MdnsHostResolver::withAddresses(self->endpoints, name, addresses);
        if (resolved.isEmpty()) {
          self->fail(ClientError::unresolved(QStringLiteral("No address found for %1").arg(name.host)));
          return;
        }
        self->endpoints.assign(resolved.begin(), resolved.end());
        self->start();  // any other name, then the dialling
      });
    });
  }

  void tryNext() {
    while (next < endpoints.size()) {
      const auto endpoint = endpoints[next++];
      if (!isAcceptableNetworkHost(endpoint.host) || endpoint.port < 0 || endpoint.port > 65535) continue;
      UnaryCall<Request, Response>::run(strand, endpoint, request, method,
                                        [self = this->shared_from_this()](tl::expected<Response, ClientError> result) {
                                          if (result) {
                                            self->done(std::move(*result));
                                            return;
                                          }
                                          self->lastError = result.error();
                                          self->tryNext();
                                        });
      return;
    }
    fail(discovered || !lastError ? ClientError{ClientError::Kind::noAnsweringAddress, {}} : *lastError);
  }

  void fail(ClientError error) {
    boost::asio::post(strand, [done = std::move(done), error = std::move(error)] { done(tl::make_unexpected(error)); });
  }
};

template <typename Request, typename Response>
void ask(ActorRuntime::Strand strand, std::vector<NetworkEndpoint> endpoints, bool discovered, Request request,
         Method<Request, Response> method, SharingCalls::Completion<Response> done) {
  auto attempts = std::make_shared<Attempts<Request, Response>>(std::move(strand));
  attempts->endpoints = std::move(endpoints);
  attempts->discovered = discovered;
  attempts->request = std::move(request);
  attempts->method = method;
  attempts->done = std::move(done);
  attempts->start();
}

// A host as typed or stored: anything but a host name or address is refused before dialling.
template <typename Request, typename Response>
void ask(ActorRuntime::Strand strand, const QString& host, std::uint16_t port, Request request,
         Method<Request, Response> method, SharingCalls::Completion<Response> done) {
  if (!isAcceptableNetworkHost(host)) {
    boost::asio::post(strand, [done = std::move(done)] {
      done(tl::make_unexpected(ClientError::unresolved(QStringLiteral("Invalid host or port"))));
    });
    return;
  }
  ask(std::move(strand), {NetworkEndpoint{host, port}}, false, std::move(request), method, std::move(done));
}

template <typename Request>
void validate(ActorRuntime& runtime, const QString& host, std::uint16_t port, Request request,
              Method<Request, sharing::ValidatePasswordResponse> method, SharingCalls::Completion<bool> done) {
  ask<Request, sharing::ValidatePasswordResponse>(
      runtime.makeStrand(), host, port, std::move(request), method,
      [done = std::move(done)](tl::expected<sharing::ValidatePasswordResponse, ClientError> result) {
        if (!result) {
          done(tl::make_unexpected(result.error()));
        } else {
          done(result->valid());
        }
      });
}

}  // namespace

void SharingCalls::getAvailableChannels(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                        Completion<sharing::DiscoveryResponse> done) {
  ask<sharing::DiscoveryRequest, sharing::DiscoveryResponse>(
      runtime.makeStrand(), host, port, {}, &sharing::TranscriptBroadcast::Stub::async_interface::GetAvailableChannels,
      std::move(done));
}

void SharingCalls::getAvailableChannels(ActorRuntime& runtime, const DiscoveredService& service,
                                        Completion<sharing::DiscoveryResponse> done) {
  const auto endpoints = NetworkChannelSource::orderedEndpoints(service);
  ask<sharing::DiscoveryRequest, sharing::DiscoveryResponse>(
      runtime.makeStrand(), std::vector<NetworkEndpoint>(endpoints.begin(), endpoints.end()), true, {},
      &sharing::TranscriptBroadcast::Stub::async_interface::GetAvailableChannels, std::move(done));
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
