#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OscError.h"

#include <utility>  // before asio

#include <boost/asio/ip/tcp.hpp>

#include <QByteArray>

#include <functional>
#include <memory>
#include <set>
#include <tl/expected.hpp>

namespace quorvel {

// Accepts TCP connections carrying SLIP-framed OSC packets; the handler gets each whole frame,
// on the owner's strand, with the connected peer as sender.
class OscTcpServer : public std::enable_shared_from_this<OscTcpServer> {
 public:
  static constexpr std::size_t kMaxConnections = 64;
  using Handler = std::function<void(const QByteArray& frame, const boost::asio::ip::tcp::endpoint& peer)>;

  static tl::expected<std::shared_ptr<OscTcpServer>, OscError> start(ActorRuntime::Strand strand,
                                                                      const boost::asio::ip::address& address,
                                                                      std::uint16_t port, Handler handler);
  OscTcpServer(ActorRuntime::Strand strand, Handler handler);
  void stop();
  std::size_t connectionCount() const { return connections_.size(); }

 private:
  class Connection;
  void accept();

  ActorRuntime::Strand strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Handler handler_;
  std::set<std::shared_ptr<Connection>> connections_;
};

}  // namespace quorvel
