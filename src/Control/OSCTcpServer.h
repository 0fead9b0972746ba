#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OSCError.h"
#include "Control/OSCReplyHold.h"

#include <utility>  // before asio

#include <boost/asio/ip/tcp.hpp>

#include <QByteArray>

#include <chrono>

#include <functional>
#include <memory>
#include <set>
#include <tl/expected.hpp>

namespace quorvel {

// Accepts TCP connections carrying OSC packets in either stream framing (OSCStreamFraming, told
// apart per connection); the handler gets each whole packet,
// on the owner's strand, with the connected peer as sender and a hold on the connection. A peer
// that has finished sending (a script's client at the end of its input) is still answered: its
// connection closes once every hold is released and what was queued for it is written. So that
// idle peers cannot hold every slot, a connection that sends nothing for the idle timeout is
// closed, and when all slots are taken the connection that has been idle longest gives way.
class OSCTcpServer : public std::enable_shared_from_this<OSCTcpServer> {
 public:
  static constexpr std::size_t kMaxConnections = 64;
  static constexpr std::chrono::seconds kIdleTimeout{120};
  struct Limits {
    std::size_t maxConnections = kMaxConnections;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
  };
  using Handler =
      std::function<void(const QByteArray& frame, const boost::asio::ip::tcp::endpoint& peer, OSCReplyHold hold)>;
  using SendCompletion = std::function<void(tl::expected<void, OSCError>)>;

  static tl::expected<std::shared_ptr<OSCTcpServer>, OSCError> start(ActorRuntime::Strand strand,
                                                                      const boost::asio::ip::address& address,
                                                                      std::uint16_t port, Handler handler);
  static tl::expected<std::shared_ptr<OSCTcpServer>, OSCError> start(ActorRuntime::Strand strand,
                                                                      const boost::asio::ip::address& address,
                                                                      std::uint16_t port, Handler handler,
                                                                      Limits limits);
  OSCTcpServer(ActorRuntime::Strand strand, Handler handler, Limits limits);
  std::uint16_t port() const;
  void stop();
  // Writes the packet to the open connection from that peer, in the peer's framing; false (and
  // `done` not called) when no such connection is open. `done` runs on the strand.
  bool sendTo(const boost::asio::ip::address& address, std::uint16_t port, const QByteArray& packet,
              SendCompletion done);
  std::size_t connectionCount() const { return connections_.size(); }

 private:
  class Connection;
  void accept();
  void makeRoom();
  void drop(const std::shared_ptr<Connection>& connection);

  ActorRuntime::Strand strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Handler handler_;
  Limits limits_;
  std::set<std::shared_ptr<Connection>> connections_;
};

}  // namespace quorvel
