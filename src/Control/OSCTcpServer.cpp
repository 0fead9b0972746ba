/*
 * Accepts connections, cuts their bytes into packets for the handler and writes replies back to
 * the peer they belong to. accept re-arms itself and hands each socket to a Connection, which then
 * runs its own read loop, idle timer and write queue. The server owns its connections through
 * connections_, while they refer back to it weakly and leave through drop. A pending accept holds
 * the server alive, so stop must be called to end it. State is touched on the strand alone, except
 * that a reply hold may be released on another thread and posts its work back.
 */
#include "Control/OSCTcpServer.h"

#include "Control/OSCCodec.h"
#include "Control/OSCSocketBinding.h"
#include "Control/OSCStreamFraming.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <deque>

namespace quorvel {

namespace asio = boost::asio;
using asio::ip::tcp;

// One accepted peer. Its pending reads and writes hold shared references, so it can outlive its
// removal from the server's set until those handlers have run; an open socket is therefore the
// test for whether it is still in service.
class OSCTcpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::weak_ptr<OSCTcpServer> server, ActorRuntime::Strand strand)
      : socket_(std::move(socket)),
        server_(std::move(server)),
        strand_(strand),
        idle_(strand),
        framing_(OSCCodec::kMaxPacketSize) {
    boost::system::error_code ec;
    // Stored now because the remote endpoint cannot be read once the socket is closed, while
    // sendTo and the handler still need it. If the lookup fails, this is a default endpoint.
    peer_ = socket_.remote_endpoint(ec);
  }

  void start(std::chrono::milliseconds idleTimeout) {
    idleTimeout_ = idleTimeout;
    touch();
    read();
  }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    idle_.cancel();
    // Emptying writes_ also tells the handler of a write in progress that its packet has been
    // answered. Calling close again finds nothing left to complete.
    auto pending = std::move(writes_);
    writes_.clear();
    for (auto& write : pending) finish(std::move(write.done), tl::unexpected(OSCError{OSCError::Code::notConnected, {}}));
  }

  std::chrono::steady_clock::time_point lastActivity() const { return lastActivity_; }
  const tcp::endpoint& peer() const { return peer_; }

  // Writes in the framing the peer uses; `done` runs on the strand, never inside this call.
  void send(const QByteArray& packet, SendCompletion done) {
    if (!socket_.is_open()) {
      finish(std::move(done), tl::unexpected(OSCError{OSCError::Code::notConnected, {}}));
      return;
    }
    // The reply being written is still in writes_ and counts towards the limit.
    if (writes_.size() >= kMaxQueuedReplies) {
      finish(std::move(done), tl::unexpected(OSCError{OSCError::Code::queueFull, {}}));
      return;
    }
    writes_.push_back({framing_.encode(packet), std::move(done)});
    // A size of 1 means the queue was empty and no write is running. With more, the running
    // write's handler goes on to this packet, so two writes never interleave their bytes on the
    // stream.
    if (writes_.size() == 1) writeNext();
  }

 private:
  // Any bytes from the peer count as activity and restart the idle clock.
  void touch() {
    lastActivity_ = std::chrono::steady_clock::now();
    // Setting a new expiry cancels the previous wait, whose handler then sees an error and
    // returns. Sending does not come through here, so replies alone do not keep a connection open.
    idle_.expires_after(idleTimeout_);
    idle_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || !self->socket_.is_open()) return;
      if (auto server = self->server_.lock()) server->drop(self);
    });
  }

  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec,
                                                                               std::size_t size) {
      // The strong reference keeps the server alive through the loop below, even if the handler
      // gives up the owner's reference.
      auto server = self->server_.lock();
      if (!server) {
        self->close();
        return;
      }
      if (ec == asio::error::eof) {
        // The peer has finished sending, not listening: what it is owed still goes out.
        self->peerFinished_ = true;
        // No further read is started, so the idle clock is not restarted either: a hold that is
        // not released delays closing until the idle timeout at the latest.
        self->closeWhenSettled();
        return;
      }
      if (ec) {
        server->drop(self);
        return;
      }
      self->touch();
      for (const auto& frame : self->framing_.feed(self->buffer_.data(), size)) {
        server->handler_(frame, self->peer_, self->hold());
        if (!self->socket_.is_open()) return;  // the server stopped inside the handler
      }
      self->read();
    });
  }

  // One more message that may still be answered; released on any thread.
  OSCReplyHold hold() {
    ++owed_;
    return std::make_shared<const Owed>(weak_from_this());
  }

  // Gives one count back on destruction. Copying is disabled because a second destructor would
  // lower owed_ twice for one message.
  struct Owed {
    explicit Owed(std::weak_ptr<Connection> connection) : connection(std::move(connection)) {}
    Owed(const Owed&) = delete;
    Owed& operator=(const Owed&) = delete;
    ~Owed() {
      if (auto alive = connection.lock())
        asio::post(alive->strand_, [weak = connection] {
          if (auto self = weak.lock()) self->release();
        });
    }
    std::weak_ptr<Connection> connection;
  };

  void release() {
    --owed_;
    closeWhenSettled();
  }

  // A peer that has finished sending goes once nothing more is owed to it.
  void closeWhenSettled() {
    // Reached from three places: the end of input, a released hold and a drained write queue,
    // since any of them may come last. With two messages received before the end of input, the
    // first release leaves owed_ at 1 and the socket open; the second brings it to 0 and closes,
    // unless a reply is still queued, in which case the last write does it.
    if (!peerFinished_ || owed_ > 0 || !writes_.empty() || !socket_.is_open()) return;
    if (auto server = server_.lock()) server->drop(shared_from_this());
    else close();
  }

  static constexpr std::size_t kMaxQueuedReplies = 256;
  struct Write {
    QByteArray frame;
    SendCompletion done;
  };

  void finish(SendCompletion done, tl::expected<void, OSCError> result) {
    if (done) asio::post(strand_, [done = std::move(done), result] { done(result); });
  }

  void writeNext() {
    if (writes_.empty()) return;
    // The frame must stay in the queue until the write ends, because asio reads from its memory.
    // Appending to a deque leaves this reference valid.
    const QByteArray& frame = writes_.front().frame;
    asio::async_write(socket_, asio::buffer(frame.constData(), std::size_t(frame.size())),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        if (self->writes_.empty()) return;  // closed meanwhile: already answered
                        auto done = std::move(self->writes_.front().done);
                        self->writes_.pop_front();
                        // An error is reported for this packet alone; those behind it are still
                        // attempted and get their own results.
                        if (ec) {
                          self->finish(std::move(done), tl::unexpected(OSCError{
                                                            OSCError::Code::sendFailed, QString::fromStdString(ec.message())}));
                        } else {
                          self->finish(std::move(done), {});
                        }
                        if (self->writes_.empty()) self->closeWhenSettled();
                        else self->writeNext();
                      });
  }

  tcp::socket socket_;
  std::weak_ptr<OSCTcpServer> server_;
  ActorRuntime::Strand strand_;
  asio::steady_timer idle_;
  std::chrono::milliseconds idleTimeout_{kIdleTimeout};
  std::chrono::steady_clock::time_point lastActivity_;
  tcp::endpoint peer_;
  OSCStreamFraming framing_;
  std::deque<Write> writes_;
  // Holds of received messages not yet released, and whether the peer has finished sending.
  std::size_t owed_ = 0;
  bool peerFinished_ = false;
  std::array<char, 4096> buffer_{};
};

OSCTcpServer::OSCTcpServer(ActorRuntime::Strand strand, Handler handler, Limits limits)
    : strand_(strand), acceptor_(strand), handler_(std::move(handler)), limits_(limits) {}

std::uint16_t OSCTcpServer::port() const {
  boost::system::error_code ec;
  const auto endpoint = acceptor_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

tl::expected<std::shared_ptr<OSCTcpServer>, OSCError> OSCTcpServer::start(ActorRuntime::Strand strand,
                                                                          const asio::ip::address& address,
                                                                          std::uint16_t port, Handler handler) {
  return start(std::move(strand), address, port, std::move(handler), Limits{});
}

tl::expected<std::shared_ptr<OSCTcpServer>, OSCError> OSCTcpServer::start(ActorRuntime::Strand strand,
                                                                          const asio::ip::address& address,
                                                                          std::uint16_t port, Handler handler,
                                                                          Limits limits) {
  // The server must be in a shared_ptr before accept runs, because accept calls shared_from_this;
  // hence this factory instead of work in the constructor.
  auto server = std::make_shared<OSCTcpServer>(std::move(strand), std::move(handler), limits);
  // Address reuse lets a restart bind while old connections linger in TIME_WAIT; Linux still
  // refuses a second listener on the port.
  auto ec = bindOscSocket(server->acceptor_, address, port, [](tcp::acceptor& acceptor, boost::system::error_code& error) {
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  });
  if (!ec) server->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return tl::unexpected(OSCError{OSCError::Code::bindFailed, QString::fromStdString(ec.message())});
  server->accept();
  return server;
}

bool OSCTcpServer::sendTo(const asio::ip::address& address, std::uint16_t port, const QByteArray& packet,
                          SendCompletion done) {
  for (const auto& connection : connections_) {
    const auto& peer = connection->peer();
    auto peerAddress = peer.address();
    // An IPv6 listener that also takes IPv4 reports such peers in IPv4-mapped form, which would
    // not compare equal to the plain IPv4 address a caller passes.
    if (peerAddress.is_v6() && peerAddress.to_v6().is_v4_mapped())
      peerAddress = asio::ip::make_address_v4(asio::ip::v4_mapped, peerAddress.to_v6());
    if (peer.port() != port || peerAddress != address) continue;
    // Returning true means a connection matched, not that the packet was written: a full queue or
    // a failed write is reported through done.
    connection->send(packet, std::move(done));
    return true;
  }
  return false;
}

void OSCTcpServer::stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  // close posts its completions instead of calling them, so no callback can alter connections_
  // during this loop.
  for (const auto& connection : connections_) connection->close();
  connections_.clear();
}

void OSCTcpServer::accept() {
  acceptor_.async_accept(strand_, [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
    // stop closes the acceptor, which completes this wait; returning here releases the server's
    // reference to itself.
    if (!self->acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(self->strand_, std::chrono::milliseconds(100));
      // The handler captures the timer to keep it alive until it fires, and checks the acceptor
      // again because stop may have run in the meantime.
      timer->async_wait([self, timer](boost::system::error_code) {
        if (self->acceptor_.is_open()) self->accept();
      });
      return;
    }
    // Room is made before inserting, so the set stays within the limit: at 64 of 64, one
    // connection goes and the new one brings the count back to 64.
    self->makeRoom();
    auto connection = std::make_shared<Connection>(std::move(socket), self, self->strand_);
    self->connections_.insert(connection);
    connection->start(self->limits_.idleTimeout);
    self->accept();
  });
}

void OSCTcpServer::makeRoom() {
  // A limit of 0 is treated as 1, so the newest connection is still admitted.
  while (!connections_.empty() && connections_.size() >= std::max<std::size_t>(limits_.maxConnections, 1)) {
    // The smallest time is the one furthest in the past. A connection that has sent nothing yet
    // counts from its start, where touch sets its first time.
    auto idlest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
      return a->lastActivity() < b->lastActivity();
    });
    drop(*idlest);
  }
}

void OSCTcpServer::drop(const std::shared_ptr<Connection>& connection) {
  connection->close();
  connections_.erase(connection);
}

}  // namespace quorvel
