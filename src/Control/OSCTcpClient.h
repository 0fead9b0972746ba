#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OSCError.h"

#include <utility>  // before asio

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <tl/expected.hpp>

namespace quorvel {

// One outgoing TCP connection carrying SLIP-framed OSC packets. Packets sent while it connects
// wait (a bounded number); once the attempt fails or the peer closes, every send fails. A send
// completes when its packet is written or cannot be, so a packet still waiting for the connection
// is never reported as sent. Lives on the owner's strand.
class OSCTcpClient : public std::enable_shared_from_this<OSCTcpClient> {
 public:
  static constexpr std::size_t kMaxQueued = 256;
  enum class State { connecting, connected, failed };
  using FailureHandler = std::function<void(const OSCError&)>;
  using SendCompletion = std::function<void(tl::expected<void, OSCError>)>;

  OSCTcpClient(ActorRuntime::Strand strand, QString host, std::uint16_t port);
  // Starts the attempt; fails at once only when there is nothing to connect to.
  tl::expected<void, OSCError> connect(std::chrono::milliseconds timeout, FailureHandler onFailure = {});
  // `done` runs on the strand, never inside this call.
  void send(const QByteArray& packet, SendCompletion done);
  void close();

  State state() const { return state_; }
  const QString& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  // The port it connects from; 0 while it has none.
  std::uint16_t localPort() const;

 private:
  void fail(const OSCError& error);
  void onConnected();
  void writeNext();
  void readUntilClosed();

  ActorRuntime::Strand strand_;
  QString host_;
  std::uint16_t port_;
  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  State state_ = State::connecting;
  std::optional<OSCError> failure_;
  FailureHandler onFailure_;
  struct Pending {
    QByteArray frame;
    SendCompletion done;
  };
  void finish(SendCompletion done, tl::expected<void, OSCError> result);
  void failQueued(const OSCError& error);

  std::deque<Pending> queue_;
  bool writing_ = false;
  std::array<char, 512> discard_{};
};

}  // namespace quorvel
