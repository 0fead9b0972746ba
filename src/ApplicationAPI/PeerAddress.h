#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <string>
#include <type_traits>

namespace quorvel {

// The remote address of a connection over TCP (an IPv4 client on an IPv6 socket as its IPv4
// address), empty for a stream without one or once the client has gone.
template <typename Stream>
std::string peerAddressOf(Stream& stream) {
  auto& lowest = boost::beast::get_lowest_layer(stream);
  if constexpr (std::is_same_v<std::decay_t<decltype(lowest)>, boost::asio::ip::tcp::socket>) {
    boost::system::error_code ec;
    const auto endpoint = lowest.remote_endpoint(ec);
    if (ec) return {};
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
      address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
  } else {
    return {};
  }
}

}  // namespace quorvel
