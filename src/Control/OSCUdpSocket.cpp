/*
 * Sends each packet as one datagram, resolving the host first when it is not a literal address.
 * Both routes meet in sendResolved, which opens the socket on first use and reopens it when the
 * address family changes. Pending work holds a shared reference, so the object must be owned by a
 * shared_ptr.
 */
#include "Control/OSCUdpSocket.h"

namespace quorvel {

namespace asio = boost::asio;
using asio::ip::udp;

OSCUdpSocket::OSCUdpSocket(ActorRuntime::Strand strand) : socket_(strand), resolver_(strand) {}

void OSCUdpSocket::sendTo(const QByteArray& packet, const QString& host, std::uint16_t port, Completion done) {
  // asio does not copy the bytes it sends, so the handlers share this copy until the send has
  // finished.
  auto shared = std::make_shared<QByteArray>(packet);
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host.trimmed().toStdString(), ec);
  // A literal address, IPv4 or IPv6, skips the resolver; a name is looked up for IPv4 alone.
  if (!ec) {
    sendResolved(shared, udp::endpoint(address, port), std::move(done));
    return;
  }
  resolver_.async_resolve(udp::v4(), host.trimmed().toStdString(), std::to_string(port),
                          [self = shared_from_this(), shared, done = std::move(done)](
                              boost::system::error_code ec, udp::resolver::results_type results) mutable {
                            if (ec || results.empty()) {
                              done(tl::unexpected(OSCError{OSCError::Code::resolveFailed,
                                                           QString::fromStdString(ec ? ec.message() : "no address")}));
                              return;
                            }
                            self->sendResolved(shared, results.begin()->endpoint(), std::move(done));
                          });
}

void OSCUdpSocket::sendResolved(std::shared_ptr<QByteArray> packet, const udp::endpoint& endpoint, Completion done) {
  boost::system::error_code ec;
  // A socket serves one address family, so going from an IPv4 to an IPv6 destination needs a new
  // one, and localPort may change with it.
  if (!socket_.is_open() || socket_.local_endpoint(ec).protocol() != endpoint.protocol()) {
    socket_.close(ec);
    socket_.open(endpoint.protocol(), ec);
    if (ec) {
      // For a literal address this runs before sendTo returns, so a caller must be ready for its
      // completion inside the call.
      done(tl::unexpected(OSCError{OSCError::Code::sendFailed, QString::fromStdString(ec.message())}));
      return;
    }
  }
  socket_.async_send_to(asio::buffer(packet->constData(), std::size_t(packet->size())), endpoint,
                        [self = shared_from_this(), packet, done = std::move(done)](boost::system::error_code ec,
                                                                                      std::size_t) {
                          if (ec) {
                            done(tl::unexpected(OSCError{OSCError::Code::sendFailed, QString::fromStdString(ec.message())}));
                            return;
                          }
                          done({});
                        });
}

std::uint16_t OSCUdpSocket::localPort() const {
  boost::system::error_code ec;
  const auto endpoint = socket_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void OSCUdpSocket::close() {
  boost::system::error_code ignored;
  // A cancelled lookup still calls its completion, with resolveFailed.
  resolver_.cancel();
  socket_.close(ignored);
}

}  // namespace quorvel
