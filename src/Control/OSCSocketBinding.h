#pragma once

#include <utility>  // before asio

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <cstdint>

namespace quorvel {

// Opens `socket` (a UDP socket or a TCP acceptor) and binds it to `address` and `port`, running
// `prepare(socket, ec)` in between for socket options. The unspecified IPv6 address stands for
// every interface of both families: one IPv6 socket that takes IPv4 as well (v6only off), or an
// IPv4 socket where the system has no IPv6. A port that is taken is reported, not retried.
template <typename Socket, typename Prepare>
boost::system::error_code bindOscSocket(Socket& socket, const boost::asio::ip::address& address, std::uint16_t port,
                                        const Prepare& prepare) {
  namespace asio = boost::asio;
  const typename Socket::endpoint_type endpoint(address, port);
  const bool everyInterface = address.is_v6() && address.is_unspecified();
  boost::system::error_code ec;
  socket.open(endpoint.protocol(), ec);
  if (!ec && everyInterface) socket.set_option(asio::ip::v6_only(false), ec);
  if (!ec) prepare(socket, ec);
  if (!ec) socket.bind(endpoint, ec);
  if (!ec || !everyInterface || ec == asio::error::address_in_use || ec == asio::error::access_denied) return ec;
  // No IPv6 here (the family is missing, or the system refuses its addresses): IPv4 alone.
  boost::system::error_code ignored;
  socket.close(ignored);
  return bindOscSocket(socket, asio::ip::address(asio::ip::address_v4::any()), port, prepare);
}

}  // namespace quorvel
