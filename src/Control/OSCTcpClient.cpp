/*
 * Queues outgoing packets and writes them one at a time, in order, over a single connection
 * attempt. connect arms one timer and chains name lookup, connection and onConnected; after that,
 * each finished write starts the next through writeNext, while readUntilClosed keeps a read
 * pending to notice the peer closing. state_ goes from connecting to connected or failed and does
 * not leave failed, and the asynchronous handlers check it because cancelled or late work can
 * still call back. The object must already be owned by a shared_ptr when connect is called.
 */
#include "Control/OSCTcpClient.h"

#include "Control/SlipFraming.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace quorvel {

namespace asio = boost::asio;
using asio::ip::tcp;

OSCTcpClient::OSCTcpClient(ActorRuntime::Strand strand, QString host, std::uint16_t port)
    : strand_(strand), host_(std::move(host)), port_(port), resolver_(strand), socket_(strand), timer_(strand) {}

tl::expected<void, OSCError> OSCTcpClient::connect(std::chrono::milliseconds timeout, FailureHandler onFailure) {
  onFailure_ = std::move(onFailure);
  const QString host = host_.trimmed();
  // Reported through the return value alone: onFailure is stored but not called on this path.
  if (host.isEmpty() || port_ == 0) {
    OSCError error{OSCError::Code::connectFailed, QStringLiteral("no host or port")};
    state_ = State::failed;
    failure_ = error;
    return tl::unexpected(error);
  }
  // One deadline covers lookup and connection together: with a timeout of 5000 ms, a lookup that
  // takes 3000 ms leaves 2000 ms to connect.
  timer_.expires_after(timeout);
  // The weak reference keeps a pending timer from prolonging the client's life. Cancelling or
  // re-arming the timer arrives here as an error code and is ignored.
  timer_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || self->state_ != State::connecting) return;
    self->fail(OSCError{OSCError::Code::connectFailed, QStringLiteral("timed out")});
  });
  resolver_.async_resolve(host.toStdString(), std::to_string(port_),
                          [self = shared_from_this()](boost::system::error_code ec, tcp::resolver::results_type results) {
                            if (self->state_ != State::connecting) return;
                            if (ec) {
                              self->fail(OSCError{OSCError::Code::resolveFailed, QString::fromStdString(ec.message())});
                              return;
                            }
                            asio::async_connect(self->socket_, results,
                                                [self](boost::system::error_code ec, const tcp::endpoint&) {
                                                  if (self->state_ != State::connecting) return;
                                                  if (ec) {
                                                    self->fail(OSCError{OSCError::Code::connectFailed,
                                                                        QString::fromStdString(ec.message())});
                                                    return;
                                                  }
                                                  self->onConnected();
                                                });
                          });
  return {};
}

void OSCTcpClient::send(const QByteArray& packet, SendCompletion done) {
  if (state_ == State::failed) {
    finish(std::move(done), tl::unexpected(failure_.value_or(OSCError{OSCError::Code::notConnected, {}})));
    return;
  }
  // The packet being written stays at the front of queue_ until its write ends, so it counts
  // towards the limit too.
  if (queue_.size() >= kMaxQueued) {
    finish(std::move(done), tl::unexpected(OSCError{OSCError::Code::queueFull, {}}));
    return;
  }
  queue_.push_back({SlipFraming::encode(packet), std::move(done)});
  if (state_ == State::connected) writeNext();
}

// Posting means a completion may call send or close without re-entering a method that is halfway
// through changing the queue.
void OSCTcpClient::finish(SendCompletion done, tl::expected<void, OSCError> result) {
  if (!done) return;
  asio::post(strand_, [done = std::move(done), result = std::move(result)] { done(result); });
}

void OSCTcpClient::failQueued(const OSCError& error) {
  auto pending = std::move(queue_);
  // A moved-from deque has unspecified contents, so it is cleared explicitly.
  queue_.clear();
  for (auto& item : pending) finish(std::move(item.done), tl::unexpected(error));
}

std::uint16_t OSCTcpClient::localPort() const {
  boost::system::error_code ec;
  const auto endpoint = socket_.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void OSCTcpClient::close() {
  // An earlier failure is kept as the reason later sends report. failure_ is set wherever state_
  // becomes failed, which is what allows the dereference below. onFailure_ is not called for a
  // deliberate close.
  if (state_ != State::failed) {
    state_ = State::failed;
    failure_ = OSCError{OSCError::Code::notConnected, QStringLiteral("closed")};
  }
  failQueued(*failure_);
  boost::system::error_code ignored;
  timer_.cancel();
  resolver_.cancel();
  socket_.close(ignored);
}

void OSCTcpClient::fail(const OSCError& error) {
  if (state_ == State::failed) return;
  state_ = State::failed;
  failure_ = error;
  failQueued(error);
  boost::system::error_code ignored;
  timer_.cancel();
  resolver_.cancel();
  socket_.close(ignored);
  // Moving the handler out limits it to one call. It runs last, when the state, queue and socket
  // are already settled, so it may call back into the client.
  if (auto handler = std::move(onFailure_)) handler(error);
}

void OSCTcpClient::onConnected() {
  // Set first because writeNext returns unless connected, and so that a timeout handler already
  // waiting to run finds the attempt over.
  state_ = State::connected;
  timer_.cancel();
  boost::system::error_code ignored;
  // Turns off Nagle's algorithm, so a small packet is not held back to be merged with later ones.
  socket_.set_option(tcp::no_delay(true), ignored);
  readUntilClosed();
  writeNext();
}

void OSCTcpClient::writeNext() {
  if (writing_ || queue_.empty() || state_ != State::connected) return;
  writing_ = true;
  // A reference is enough while send appends: push_back on a deque does not move existing
  // elements.
  const QByteArray& frame = queue_.front().frame;
  asio::async_write(socket_, asio::buffer(frame.constData(), std::size_t(frame.size())),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (self->state_ != State::connected) return;
                      if (ec) {
                        // The packet is still at the front of the queue, so fail gives its
                        // completion the error along with those waiting behind it.
                        self->fail(OSCError{OSCError::Code::notConnected, QString::fromStdString(ec.message())});
                        return;
                      }
                      auto done = std::move(self->queue_.front().done);
                      self->queue_.pop_front();
                      self->finish(std::move(done), {});
                      self->writeNext();
                    });
}

void OSCTcpClient::readUntilClosed() {
  socket_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
    if (self->state_ != State::connected) return;
    if (ec) {
      self->fail(OSCError{OSCError::Code::notConnected, QString::fromStdString(ec.message())});
      return;
    }
    self->readUntilClosed();  // replies on this connection are not used
  });
}

}  // namespace quorvel
