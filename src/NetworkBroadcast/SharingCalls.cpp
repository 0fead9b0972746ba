#include "NetworkBroadcast/SharingCalls.h"

#include "Model/NetworkChannelSource.h"
#include "Model/NetworkHostValidation.h"
#include "NetworkBroadcast/MdnsHostResolver.h"
#include "NetworkBroadcast/SharingChannel.h"

#include <boost/asio/post.hpp>
#include <grpcpp/client_context.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

template <typename Request, typename Response>
using Method = void (sharing::TranscriptBroadcast::Stub::async_interface::*)(grpc::ClientContext*, const Request*,
                                                                            Response*,
                                                                            std::function<void(grpc::Status)>);

// Keeps a call registered until a library thread has let go of its callback: `fn`, with
// whatever it holds (strands among them), is released first, the registration last.
template <typename F>
struct HeldByCall {
  std::shared_ptr<CallsInFlight::Registration> registration;
  F fn;

  template <typename... Args>
  void operator()(Args&&... args) {
    fn(std::forward<Args>(args)...);
  }
};

template <typename F>
HeldByCall<F> heldBy(std::shared_ptr<CallsInFlight::Registration> registration, F fn) {
  return {std::move(registration), std::move(fn)};
}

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

  // The call, for cancelling it while it runs; `done` runs on `strand`.
  static std::weak_ptr<UnaryCall> run(ActorRuntime::Strand strand, const NetworkEndpoint& endpoint, Request request,
                                      Method<Request, Response> method,
                                      std::shared_ptr<CallsInFlight::Registration> registration,
                                      std::function<void(tl::expected<Response, ClientError>)> done) {
    auto call = std::make_shared<UnaryCall>();
    call->channel = makeSharingChannel(endpoint.host, static_cast<std::uint16_t>(endpoint.port));
    call->stub = sharing::TranscriptBroadcast::NewStub(call->channel);
    call->request = std::move(request);
    // A refused connection fails at once (the next address is tried); one that hangs is cut
    // off by the deadline.
    call->context.set_deadline(std::chrono::system_clock::now() + SharingCalls::kConnectionWait);
    auto* raw = call.get();
    std::weak_ptr<UnaryCall> handle = call;
    auto answered = [call, strand, peer = ClientError::peer(endpoint.host, endpoint.port),
                     done = std::move(done)](grpc::Status status) mutable {
      boost::asio::post(strand, [call = std::move(call), peer = std::move(peer), done = std::move(done),
                                 status = std::move(status)]() mutable {
        if (status.ok()) {
          done(std::move(call->response));
        } else {
          done(tl::make_unexpected(ClientError::undelivered(status.error_code(), status.error_message(), peer)));
        }
        call.reset();
      });
    };
    (raw->stub->async()->*method)(&raw->context, &raw->request, &raw->response,
                                  heldBy(std::move(registration), std::move(answered)));
    return handle;
  }
};

// One question to a machine known by its endpoints. ".local" names are looked up over
// multicast DNS first (gRPC's resolver cannot) and their addresses take their place; then
// the endpoints are dialled in order until one answers. Touched only on its strand. The
// lookup's resolver belongs to this object while the lookup's answer keeps the object alive:
// an answer or a cancellation (which frees the resolver) ends that.
template <typename Request, typename Response>
struct Attempts : std::enable_shared_from_this<Attempts<Request, Response>> {
  ActorRuntime::Strand strand;
  std::vector<NetworkEndpoint> endpoints;
  // A discovered machine's several addresses: none answering is an error of its own.
  bool discovered = false;
  Request request;
  Method<Request, Response> method = nullptr;
  // Empty once it has run.
  SharingCalls::Completion<Response> done;
  std::size_t next = 0;
  std::optional<ClientError> lastError;
  std::unique_ptr<MdnsHostResolver> mdns;
  std::weak_ptr<UnaryCall<Request, Response>> dialling;
  bool cancelled = false;
  // Held until `done` has run; the lookup's and the calls' callbacks hold it too.
  std::shared_ptr<CallsInFlight::Registration> registration;

  explicit Attempts(ActorRuntime::Strand s) : strand(std::move(s)) {}

  void start() {
    const auto name = MdnsHostResolver::firstMdnsEndpoint(endpoints);
    if (!name) {
      tryNext();
      return;
    }
    mdns = std::make_unique<MdnsHostResolver>();
    // Answered on Avahi's thread, which must not let the resolver go: only the strand does.
    auto answered = [self = this->shared_from_this(), name = *name](QStringList addresses) mutable {
      const auto strand = self->strand;
      boost::asio::post(strand, [self = std::move(self), name, addresses = std::move(addresses)] {
        self->resolved(name, addresses);
      });
    };
    mdns->resolve(name->host, heldBy(registration, std::move(answered)));
  }

  void resolved(const NetworkEndpoint& name, const QStringList& addresses) {
    if (!done) return;
    mdns.reset();
    const auto resolved = MdnsHostResolver::withAddresses(endpoints, name, addresses);
    if (resolved.isEmpty()) {
      finish(tl::make_unexpected(ClientError::unresolved(QStringLiteral("No address found for %1").arg(name.host))));
      return;
    }
    endpoints.assign(resolved.begin(), resolved.end());
    start();  // any other name, then the dialling
  }

  void tryNext() {
    while (next < endpoints.size()) {
      const auto endpoint = endpoints[next++];
      if (!isDialableNetworkEndpoint(endpoint.host, endpoint.port)) continue;
      dialling = UnaryCall<Request, Response>::run(
          strand, endpoint, request, method, registration,
          [self = this->shared_from_this()](tl::expected<Response, ClientError> result) {
            self->answered(std::move(result));
          });
      return;
    }
    finish(tl::make_unexpected(discovered || !lastError ? ClientError{ClientError::Kind::noAnsweringAddress, {}}
                                                        : *lastError));
  }

  void answered(tl::expected<Response, ClientError> result) {
    if (!done) return;
    if (cancelled) {
      finish(tl::make_unexpected(ClientError::cancelled()));
    } else if (result) {
      finish(std::move(*result));
    } else {
      lastError = result.error();
      tryNext();
    }
  }

  // Quitting: a call under way is cancelled and answers as such; a lookup is dropped.
  void cancel() {
    if (!done) return;
    cancelled = true;
    if (auto call = dialling.lock()) {
      call->context.TryCancel();
      return;
    }
    finish(tl::make_unexpected(ClientError::cancelled()));
  }

  void finish(tl::expected<Response, ClientError> result) {
    auto callback = std::exchange(done, nullptr);
    // Frees the lookup's hold on this object, if it never answered.
    mdns.reset();
    callback(std::move(result));
    registration.reset();
  }
};

template <typename Request, typename Response>
void ask(ActorRuntime& runtime, std::vector<NetworkEndpoint> endpoints, bool discovered, Request request,
         Method<Request, Response> method, SharingCalls::Completion<Response> done) {
  auto attempts = std::make_shared<Attempts<Request, Response>>(runtime.makeStrand());
  attempts->endpoints = std::move(endpoints);
  attempts->discovered = discovered;
  attempts->request = std::move(request);
  attempts->method = method;
  attempts->done = std::move(done);
  // Cancelled on its strand. What the registry keeps holds no strand: an executor of the
  // io_context is a plain pointer.
  attempts->registration = runtime.callsInFlight().add(
      [executor = runtime.executor(), weak = std::weak_ptr<Attempts<Request, Response>>(attempts)] {
        boost::asio::post(executor, [weak] {
          if (auto self = weak.lock()) boost::asio::post(self->strand, [self] { self->cancel(); });
        });
      });
  if (!attempts->registration) {
    boost::asio::post(attempts->strand, [done = std::move(attempts->done)] {
      done(tl::make_unexpected(ClientError::cancelled()));
    });
    return;
  }
  boost::asio::post(attempts->strand, [attempts] { attempts->start(); });
}

// A host as typed or stored: anything but a host name or address is refused before dialling.
template <typename Request, typename Response>
void ask(ActorRuntime& runtime, const QString& host, std::uint16_t port, Request request,
         Method<Request, Response> method, SharingCalls::Completion<Response> done) {
  if (!isDialableNetworkEndpoint(host, port)) {
    boost::asio::post(runtime.makeStrand(), [done = std::move(done)] {
      done(tl::make_unexpected(ClientError::unresolved(QStringLiteral("Invalid host or port"))));
    });
    return;
  }
  ask(runtime, {NetworkEndpoint{host, port}}, false, std::move(request), method, std::move(done));
}

template <typename Request>
void validate(ActorRuntime& runtime, const QString& host, std::uint16_t port, Request request,
              Method<Request, sharing::ValidatePasswordResponse> method, SharingCalls::Completion<bool> done) {
  ask<Request, sharing::ValidatePasswordResponse>(
      runtime, host, port, std::move(request), method,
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
      runtime, host, port, {}, &sharing::TranscriptBroadcast::Stub::async_interface::GetAvailableChannels,
      std::move(done));
}

void SharingCalls::getAvailableChannels(ActorRuntime& runtime, const DiscoveredService& service,
                                        Completion<sharing::DiscoveryResponse> done) {
  const auto endpoints = NetworkChannelSource::orderedEndpoints(service);
  ask<sharing::DiscoveryRequest, sharing::DiscoveryResponse>(
      runtime, std::vector<NetworkEndpoint>(endpoints.begin(), endpoints.end()), true, {},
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
