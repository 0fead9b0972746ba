#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OSCError.h"

#include <utility>  // before asio

#include <boost/asio/ip/udp.hpp>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <tl/expected.hpp>

namespace quorvel {

// An unbound UDP socket that sends whole OSC packets to a host and port (names resolved first).
class OSCUdpSocket : public std::enable_shared_from_this<OSCUdpSocket> {
 public:
  using Completion = std::function<void(tl::expected<void, OSCError>)>;

  explicit OSCUdpSocket(ActorRuntime::Strand strand);
  // The completion runs on the strand.
  void sendTo(const QByteArray& packet, const QString& host, std::uint16_t port, Completion done);
  void close();
  // The port it sends from; 0 before its first send.
  std::uint16_t localPort() const;

 private:
  void sendResolved(std::shared_ptr<QByteArray> packet, const boost::asio::ip::udp::endpoint& endpoint,
                    Completion done);

  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::resolver resolver_;
};

}  // namespace quorvel
