#include "SpeechServer/SpeechInputServer.h"

#include "Logging/Logging.h"
#include "SpeechServer/ParentWatchdog.h"
#include "SpeechServer/SpeechInputProvider.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <grpc/grpc.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <string>

namespace quorvel {

namespace {

namespace asio = boost::asio;

// Binds the loopback port as gRPC will (address reuse on, not listening), so that gRPC's bind
// still succeeds while no other program can take the port in between. Fails with the bind's
// error: address_in_use when another socket holds the port.
boost::system::error_code claimLoopbackPort(asio::ip::tcp::acceptor& claim, std::uint16_t port) {
  boost::system::error_code error;
  claim.open(asio::ip::tcp::v4(), error);
  if (!error) claim.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  if (!error) claim.bind({asio::ip::address_v4::loopback(), port}, error);
  return error;
}

}  // namespace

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
  // A port another program holds is told apart from other failures, and found before gRPC
  // tries it: gRPC's own report of it would read as an error of this program.
  asio::io_context claimContext;
  asio::ip::tcp::acceptor claim(claimContext);
  if (port_ != 0 && claimLoopbackPort(claim, static_cast<std::uint16_t>(port_)) == asio::error::address_in_use) {
    return tl::make_unexpected(SpeechInputServerError{SpeechInputServerError::Kind::portInUse, port_});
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
  claim.close();
  if (!server_ || boundPort == 0) {
    server_.reset();
    provider_.reset();
    return tl::make_unexpected(cannotListen);
  }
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
}

}  // namespace quorvel
