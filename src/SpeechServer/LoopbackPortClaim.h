#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/datagram_protocol.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>

namespace quorvel {

// Holds a loopback port for one speech server from before its gRPC server binds it.
//
// Two parts: a name in the abstract socket space, held until the claim goes, that speech
// servers started at the same moment on one port (two copies of the application, or a restart
// beside a start) agree on, so exactly one gets it; and a bound, not listening, TCP socket
// with address reuse on, as gRPC binds, which finds a port another program holds and keeps it
// from binding the port exclusively meanwhile.
class LoopbackPortClaim {
 public:
  LoopbackPortClaim() = default;
  LoopbackPortClaim(const LoopbackPortClaim&) = delete;
  LoopbackPortClaim& operator=(const LoopbackPortClaim&) = delete;

  // address_in_use when another speech server or another socket holds the port.
  boost::system::error_code take(std::uint16_t port);
  // For gRPC's listening socket, once it is bound: another program's bind then meets it instead.
  void releaseSocket();
  // Whether another socket holds the port now (a listener, or an exclusive bind).
  static bool heldByAnotherSocket(std::uint16_t port);

 private:
  boost::asio::io_context context_;
  boost::asio::local::datagram_protocol::socket serverName_{context_};
  boost::asio::ip::tcp::acceptor socket_{context_};
};

}  // namespace quorvel
