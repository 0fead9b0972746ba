/*
 * Receives datagrams in a loop and passes those of acceptable size to the handler. start binds the
 * socket and launches receive, which re-arms itself after each datagram and keeps the server alive
 * until stop closes the socket. buffer_ and sender_ are reused for every datagram, so a handler
 * must copy what it needs before returning.
 */
#include "Control/OSCUdpServer.h"

#include "Control/OSCCodec.h"
#include "Control/OSCSocketBinding.h"

namespace quorvel {

namespace asio = boost::asio;
using asio::ip::udp;

OSCUdpServer::OSCUdpServer(ActorRuntime::Strand strand, Handler handler)
    : socket_(std::move(strand)), handler_(std::move(handler)), buffer_(OSCCodec::kMaxPacketSize + 1) {}

tl::expected<std::shared_ptr<OSCUdpServer>, OSCError> OSCUdpServer::start(ActorRuntime::Strand strand,
                                                                          const asio::ip::address& address,
                                                                          std::uint16_t port, Handler handler) {
  auto server = std::make_shared<OSCUdpServer>(std::move(strand), std::move(handler));
  // No address reuse: a taken port is an error.
  const auto ec = bindOscSocket(server->socket_, address, port, [](udp::socket&, boost::system::error_code&) {});
  if (ec) return tl::unexpected(OSCError{OSCError::Code::bindFailed, QString::fromStdString(ec.message())});
  server->receive();
  return server;
}

std::uint16_t OSCUdpServer::port() const {
  boost::system::error_code ec;
  const auto endpoint = socket_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void OSCUdpServer::stop() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void OSCUdpServer::receive() {
  socket_.async_receive_from(asio::buffer(buffer_), sender_,
                             [self = shared_from_this()](boost::system::error_code ec, std::size_t size) {
                               // The open check also covers a handler that called stop: the
                               // receive started after it fails on the closed socket and the loop
                               // ends here. Other errors skip the handler and go on to the next
                               // datagram.
                               if (ec == asio::error::operation_aborted || !self->socket_.is_open()) return;
                               // A datagram that fills the buffer was cut: larger than any accepted packet.
                               if (!ec && size > 0 && size <= OSCCodec::kMaxPacketSize)
                                 self->handler_(self->buffer_.data(), size, self->sender_);
                               self->receive();
                             });
}

}  // namespace quorvel
