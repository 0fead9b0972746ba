#include "SpeechServer/LoopbackPortClaim.h"

#include <string>

#include <fcntl.h>

namespace quorvel {

namespace {

namespace asio = boost::asio;

// The name every speech server claiming `port` binds: abstract (leading zero byte), so the
// system drops it with the socket however the process ends, and no file is left behind.
asio::local::datagram_protocol::endpoint serverNameFor(std::uint16_t port) {
  const std::string name = std::string(1, '\0') + "quorvel-speech-server-port-" + std::to_string(port);
  return {name};
}

// A child started meanwhile (the model check, a test's helper) must not inherit the claim.
template <typename Socket>
void keepFromChildren(Socket& socket) {
  ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
}

boost::system::error_code bindForReuse(asio::ip::tcp::acceptor& socket, std::uint16_t port) {
  boost::system::error_code error;
  socket.open(asio::ip::tcp::v4(), error);
  if (!error) keepFromChildren(socket);
  if (!error) socket.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  if (!error) socket.bind({asio::ip::address_v4::loopback(), port}, error);
  return error;
}

}  // namespace

boost::system::error_code LoopbackPortClaim::take(std::uint16_t port) {
  boost::system::error_code error;
  serverName_.open(asio::local::datagram_protocol(), error);
  if (!error) keepFromChildren(serverName_);
  if (!error) serverName_.bind(serverNameFor(port), error);
  if (!error) error = bindForReuse(socket_, port);
  if (error) {
    boost::system::error_code ignored;
    socket_.close(ignored);
    serverName_.close(ignored);
  }
  return error;
}

void LoopbackPortClaim::releaseSocket() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

bool LoopbackPortClaim::heldByAnotherSocket(std::uint16_t port) {
  asio::io_context context;
  asio::ip::tcp::acceptor probe(context);
  return bindForReuse(probe, port) == asio::error::address_in_use;
}

}  // namespace quorvel
