/*
 * Listens on a TCP port and turns each client's byte stream into whole OSC frames for the handler.
 * start() opens the acceptor and begins an accept loop; every accepted socket becomes a Connection
 * that reads until an error or until the server is gone. Completion handlers run on the one strand
 * and connections_ has no lock, so stop() and connectionCount() belong on that strand as well. The
 * pending accept holds a shared pointer to the server, so stop() is needed to end it; dropping the
 * caller's pointer is not enough.
 */
#include "Control/OscTcpServer.h"

#include "Control/OscCodec.h"
#include "Control/SlipFraming.h"

#include <array>
#include <chrono>

#include <boost/asio/steady_timer.hpp>

namespace quorvel {

namespace asio = boost::asio;
using asio::ip::tcp;

class OscTcpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::weak_ptr<OscTcpServer> server)
      : socket_(std::move(socket)), server_(std::move(server)), framing_(OscCodec::kMaxPacketSize) {
    boost::system::error_code ec;
    // Read once while the socket is connected, since a closed socket can no longer report its
    // peer. On error peer_ stays a default endpoint.
    peer_ = socket_.remote_endpoint(ec);
  }

  void read() {
    // The pending read owns the connection through `self`, while the server is held only weakly,
    // so a connection does not keep its server alive. The next read starts after this one's frames
    // are handled, which lets buffer_ be reused.
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec,
                                                                               std::size_t size) {
      auto server = self->server_.lock();
      if (ec || !server) {
        if (server) server->connections_.erase(self);
        self->close();
        return;
      }
      // TCP keeps no packet boundaries, so one read may complete no frame or several; framing_ is
      // a member because it has to outlast a single read.
      for (const auto& frame : self->framing_.feed(self->buffer_.data(), size)) {
        server->handler_(frame, self->peer_);
        if (!self->socket_.is_open()) return;  // the server stopped inside the handler
      }
      self->read();
    });
  }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  tcp::socket socket_;
  std::weak_ptr<OscTcpServer> server_;
  tcp::endpoint peer_;
  SlipFraming framing_;
  std::array<char, 4096> buffer_{};
};

OscTcpServer::OscTcpServer(ActorRuntime::Strand strand, Handler handler)
    : strand_(strand), acceptor_(strand), handler_(std::move(handler)) {}

tl::expected<std::shared_ptr<OscTcpServer>, OscError> OscTcpServer::start(ActorRuntime::Strand strand,
                                                                          const asio::ip::address& address,
                                                                          std::uint16_t port, Handler handler) {
  // The server must be owned by a shared_ptr before accept() runs, because accept() calls
  // shared_from_this(), which is also why the constructor does not start the loop.
  auto server = std::make_shared<OscTcpServer>(std::move(strand), std::move(handler));
  boost::system::error_code ec;
  const tcp::endpoint endpoint(address, port);
  server->acceptor_.open(endpoint.protocol(), ec);
  // Address reuse lets a restart bind while old connections linger in TIME_WAIT; Linux still
  // refuses a second listener on the port.
  if (!ec) server->acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) server->acceptor_.bind(endpoint, ec);
  if (!ec) server->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return tl::unexpected(OscError{OscError::Code::bindFailed, QString::fromStdString(ec.message())});
  server->accept();
  return server;
}

void OscTcpServer::stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  // Closing only queues the aborted reads, so their handlers do not change the set during this
  // loop. When they run later, their erase() finds nothing to remove.
  for (const auto& connection : connections_) connection->close();
  connections_.clear();
}

void OscTcpServer::accept() {
  // Passing strand_ gives the new socket that executor, so its reads run on the same strand as the
  // accept loop.
  acceptor_.async_accept(strand_, [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
    if (!self->acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(self->strand_, std::chrono::milliseconds(100));
      // The handler holds the timer itself, as destroying the timer would cancel the 100 ms wait.
      timer->async_wait([self, timer](boost::system::error_code) {
        if (self->acceptor_.is_open()) self->accept();
      });
      return;
    }
    {
      // With 64 connections open, the 65th is closed and accepting goes on, so a client can get in
      // once another has left.
      if (self->connections_.size() >= kMaxConnections) {
        boost::system::error_code ignored;
        socket.close(ignored);  // over the limit: refuse by closing at once
      } else {
        auto connection = std::make_shared<Connection>(std::move(socket), self);
        self->connections_.insert(connection);
        connection->read();
      }
    }
    self->accept();
  });
}

}  // namespace quorvel
