#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OSCError.h"

#include <utility>  // before asio

#include <boost/asio/ip/udp.hpp>

#include <functional>
#include <memory>
#include <tl/expected.hpp>
#include <vector>

namespace quorvel {

// Receives datagrams on one address and port; the handler runs on the owner's strand.
class OSCUdpServer : public std::enable_shared_from_this<OSCUdpServer> {
 public:
  using Handler = std::function<void(const char* data, std::size_t size, const boost::asio::ip::udp::endpoint& sender)>;

  static tl::expected<std::shared_ptr<OSCUdpServer>, OSCError> start(ActorRuntime::Strand strand,
                                                                      const boost::asio::ip::address& address,
                                                                      std::uint16_t port, Handler handler);
  explicit OSCUdpServer(ActorRuntime::Strand strand, Handler handler);
  // The bound port (the one the system chose when 0 was asked), 0 once stopped.
  std::uint16_t port() const;
  void stop();

 private:
  void receive();

  boost::asio::ip::udp::socket socket_;
  Handler handler_;
  std::vector<char> buffer_;
  boost::asio::ip::udp::endpoint sender_;
};

}  // namespace quorvel
