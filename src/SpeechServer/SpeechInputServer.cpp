#include "SpeechServer/SpeechInputServer.h"

#include "Logging/Logging.h"
#include "SpeechServer/LoopbackPortClaim.h"
#include "SpeechServer/ParentWatchdog.h"
#include "SpeechServer/SpeechInputProvider.h"

#include <boost/asio/error.hpp>

#include <grpc/grpc.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <string>

namespace quorvel {

SpeechInputServer::SpeechInputServer(std::int64_t port, pid_t parentID, std::string speechEngineIdentifier,
                                     SpeechRecognizerMaker makeRecognizer,
                                     std::chrono::milliseconds keepAliveInterval)
    : port_(port),
      parentID_(parentID),
      speechEngineIdentifier_(std::move(speechEngineIdentifier)),
      makeRecognizer_(std::move(makeRecognizer)),
      keepAliveInterval_(keepAliveInterval),
      log_(Logging::logger("Speech Server")) {}

SpeechInputServer::~SpeechInputServer() {
  watchdog_.reset();
  shutDown();
}

tl::expected<void, SpeechInputServerError> SpeechInputServer::run() {
  auto started = start();
  if (!started) return tl::make_unexpected(started.error());
  waitUntilClosed();
  return {};
}

tl::expected<int, SpeechInputServerError> SpeechInputServer::start() {
  const SpeechInputServerError cannotListen{SpeechInputServerError::Kind::cannotListen, port_};
  if (port_ < 0 || port_ > 65535) return tl::make_unexpected(cannotListen);
  const SpeechInputServerError portInUse{SpeechInputServerError::Kind::portInUse, port_};
  // A port another program holds is told apart from other failures, and found before gRPC
  // tries it: gRPC's own report of it would read as an error of this program.
  auto claim = std::make_unique<LoopbackPortClaim>();
  if (port_ != 0 && claim->take(static_cast<std::uint16_t>(port_)) == boost::asio::error::address_in_use) {
    return tl::make_unexpected(portInUse);
  }

  provider_ = std::make_unique<SpeechInputProvider>(speechEngineIdentifier_, makeRecognizer_, runtime_, keepAliveInterval_);
  if (keys_) provider_->requireKeys(*keys_);
  grpc::ServerBuilder builder;
  int boundPort = 0;
  // An address, not the name "localhost": a machine without a hosts file cannot resolve that.
  builder.AddListeningPort("127.0.0.1:" + std::to_string(port_), grpc::InsecureServerCredentials(), &boundPort);
  // Without this a second helper could share the port and take half the calls.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(provider_.get());
  server_ = builder.BuildAndStart();
  claim->releaseSocket();
  if (!server_ || boundPort == 0) {
    server_.reset();
    provider_.reset();
    // A program that bound the port between the claim and gRPC's bind holds it all the same.
    const bool taken = port_ != 0 && LoopbackPortClaim::heldByAnotherSocket(static_cast<std::uint16_t>(port_));
    return tl::make_unexpected(taken ? portInUse : cannotListen);
  }
  portClaim_ = std::move(claim);
  {
    std::lock_guard lock(mutex_);
    active_ = true;
  }
  log_->info("Server started on port: {}", boundPort);
  watchdog_ = std::make_unique<ParentWatchdog>(
      parentID_, ParentWatchdog::Server{[this] { return isActive(); }, [this] { close(); }}, log_);
  return boundPort;
}

void SpeechInputServer::waitUntilClosed() {
  log_->debug("server awaiting close");
  {
    std::unique_lock lock(mutex_);
    closedChanged_.wait(lock, [this] { return !active_; });
  }
  watchdog_.reset();
  if (beforeCallsEnd_) beforeCallsEnd_();
  log_->debug("server awaiting shutdown");
  shutDown();
  log_->debug("server shutdown complete");
}

void SpeechInputServer::close() {
  std::lock_guard lock(mutex_);
  active_ = false;
  closedChanged_.notify_all();
}

bool SpeechInputServer::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void SpeechInputServer::shutDown() {
  if (!server_) return;
  // A deadline already passed cancels the calls still open instead of waiting for them.
  server_->Shutdown(std::chrono::system_clock::now());
  server_->Wait();
  server_.reset();
  provider_->waitForCallsToEnd();
  provider_.reset();
  portClaim_.reset();
}

}  // namespace quorvel
