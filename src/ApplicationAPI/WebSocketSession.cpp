/*
 * Runs one WebSocket connection from handshake to removal from the registry. After the handshake
 * the session registers with the manager and keeps one read going, while `send` queues outgoing
 * text that `writeNext` writes one message at a time. Errors end in `closeNow`, which closes the
 * socket and calls `finish` to undo both registrations. A message over the size limit takes a
 * longer way: a close frame is sent, further input is drained within bounds, and then the socket
 * is closed. Pending handlers hold the session through `self`.
 */
#include "ApplicationAPI/WebSocketSession.h"

#include "ApplicationAPI/InMemoryStream.h"
#include "ApplicationAPI/WebSocketCommand.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace quorvel {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {
// Counts the message being written as well as those waiting. A queue of exactly 8,388,608 bytes is
// accepted; one byte more closes the connection.
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// How long and how much a refused client may still send before the connection goes anyway.
constexpr auto kLingerBound = std::chrono::seconds(1);
// Input is drained in pieces of up to 4096 bytes and the total must exceed this bound: 1024 full
// pieces just reach it, and the next one closes the connection.
constexpr std::size_t kMaxDrainedBytes = 4 * 1024 * 1024;
// A close frame with status 1009 (message too big), unmasked as a server sends it.
constexpr std::array<unsigned char, 4> kCloseTooBig = {0x88, 0x02, 0x03, 0xF1};
}  // namespace

template <typename Stream>
WebSocketSession<Stream>::WebSocketSession(Stream stream, std::shared_ptr<const APIConnectionContext> context,
                                           std::string connectionId)
    : ws_(std::move(stream)), context_(std::move(context)), connectionId_(std::move(connectionId)) {}

template <typename Stream>
WebSocketSession<Stream>::~WebSocketSession() = default;

template <typename Stream>
void WebSocketSession<Stream>::start(beast::http::request<beast::http::empty_body> request,
                                     std::uint64_t registryId) {
  registryId_ = registryId;
  context_->registry->replace(registryId_, this->shared_from_this());
  // The buffer, not the frame layer, holds the limit: the frame layer's own close stops reading
  // after one chunk of what the client still sends and so resets the connection.
  ws_.read_message_max(0);
  // A limit of zero keeps the default buffer, which sets no practical bound on a message.
  if (const auto limit = context_->router->configuration().maxWebSocketMessageBytes) buffer_ = beast::flat_buffer(limit);
  ws_.auto_fragment(false);
  // Only the handshake is timed. A quiet client is not disconnected, and the regular pings are the
  // manager's text messages, not ping frames from this layer.
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(30);
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(beast::http::field::server, "Quorvel");
    if (response.result() == beast::http::status::switching_protocols) return;
    // A refused handshake reads like every other error answer.
    const bool upgrade = response.result() == beast::http::status::upgrade_required;
    const auto refusal = HTTPResponse::error(response.result_int(), upgrade ? "UPGRADE_REQUIRED" : "BAD_REQUEST",
                                             "WebSocket handshake refused: " + response.body());
    // The refusal quotes the library's own explanation, so it has to be built before the body is
    // replaced.
    response.body() = refusal.body ? *refusal.body : std::string();
    for (const auto& h : refusal.headers) response.set(h.name, h.value);
    // Must follow the body change, as it sets the content length from the new body.
    response.prepare_payload();
  }));
  auto self = this->shared_from_this();
  auto shared = std::make_shared<beast::http::request<beast::http::empty_body>>(std::move(request));
  boost::asio::dispatch(ws_.get_executor(), [self, shared] {
    self->ws_.async_accept(*shared, [self, shared](beast::error_code ec) {
      // `close` may have been called during the handshake; such a session must not be registered.
      if (ec || self->closed_) return self->closeNow();
      // Set before registering, because `send` drops text while this is false and registration
      // brings the welcome message.
      self->registered_ = true;
      self->context_->webSocketManager->addConnection(self->connectionId_,
                                                      std::weak_ptr<EventStreamClient>(self));
      self->readNext();
    });
  });
}

template <typename Stream>
void WebSocketSession<Stream>::readNext() {
  auto self = this->shared_from_this();
  ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
    if (ec == websocket::error::buffer_overflow) return self->refuseOversized();
    if (ec) return self->closeNow();
    if (self->ws_.got_text()) {
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      // Text that does not decode as a command is ignored without an answer, and the connection
      // stays open.
      if (auto command = WebSocketCommand::decode(text)) {
        self->context_->webSocketManager->handleMessage(self->connectionId_, std::move(*command));
      }
    }
    // Without this the next message would be appended to this one, and the size limit would apply
    // to their sum: with a limit of 1000 bytes, a second message of 600 would be refused.
    self->buffer_.consume(self->buffer_.size());
    self->readNext();
  });
}

// May be called from the manager's strand; the session's state is touched only after the dispatch
// to its own executor.
template <typename Stream>
void WebSocketSession<Stream>::send(std::shared_ptr<const std::string> text) {
  auto self = this->shared_from_this();
  boost::asio::dispatch(ws_.get_executor(), [self, text = std::move(text)]() mutable {
    if (self->closed_ || self->lingering_ || !self->registered_) return;
    // A client that stops reading is let go rather than buffered without end.
    if (self->queuedBytes_ + text->size() > kMaxQueuedBytes) return self->closeNow();
    self->queuedBytes_ += text->size();
    self->writes_.push_back(std::move(text));
    self->writeNext();
  });
}

template <typename Stream>
void WebSocketSession<Stream>::writeNext() {
  // One write at a time: a call during a write returns here, and the write's handler continues
  // with the queue.
  if (writing_ || writes_.empty() || closed_ || lingering_) return;
  writing_ = true;
  ws_.text(true);
  auto self = this->shared_from_this();
  ws_.async_write(boost::asio::buffer(*writes_.front()), [self](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    // The queue may have been cleared during the write with its count set to zero; subtracting
    // then would wrap the unsigned count.
    if (!self->writes_.empty()) {
      self->queuedBytes_ -= self->writes_.front()->size();
      self->writes_.pop_front();
    }
    // Comes before the check of `ec`: the close frame bypasses the frame layer, so a failed
    // message write does not prevent it.
    if (self->lingering_ && !self->closed_) return self->sendCloseTooBig();
    if (ec) return self->closeNow();
    self->writeNext();
  });
}

template <typename Stream>
void WebSocketSession<Stream>::refuseOversized() {
  if (closed_ || lingering_) return;
  // From here on `send` and `writeNext` do nothing, so no message can follow the close frame.
  lingering_ = true;
  writes_.clear();
  queuedBytes_ = 0;
  // One timer covers the pending write, the close frame and the draining together.
  lingerBound_ = std::make_unique<boost::asio::steady_timer>(ws_.get_executor(), kLingerBound);
  auto self = this->shared_from_this();
  lingerBound_->async_wait([self](beast::error_code ec) {
    if (!ec) self->closeNow();
  });
  // A close frame must not land inside another frame: a write under way goes first.
  if (!writing_) sendCloseTooBig();
}

template <typename Stream>
void WebSocketSession<Stream>::sendCloseTooBig() {
  // The frame layer has given the stream up after the failed read: the close goes out directly.
  auto self = this->shared_from_this();
  boost::asio::async_write(ws_.next_layer(), boost::asio::buffer(kCloseTooBig), [self](beast::error_code ec, std::size_t) {
    if (ec || self->closed_) return self->closeNow();
    beast::error_code ignored;
    // Ends just the sending side: the client sees the end of the stream while its remaining input
    // can still be read.
    beast::get_lowest_layer(self->ws_).shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    self->drain();
  });
}

template <typename Stream>
void WebSocketSession<Stream>::drain() {
  auto self = this->shared_from_this();
  ws_.next_layer().async_read_some(boost::asio::buffer(drained_), [self](beast::error_code ec, std::size_t n) {
    self->drainedBytes_ += n;
    if (ec || self->closed_ || self->drainedBytes_ > kMaxDrainedBytes) return self->closeNow();
    self->drain();
  });
}

template <typename Stream>
void WebSocketSession<Stream>::close() {
  auto self = this->shared_from_this();
  boost::asio::dispatch(ws_.get_executor(), [self] { self->closeNow(); });
}

// Can be called repeatedly: closing the socket ends pending operations with an error, and their
// handlers come back here. No close frame is sent on this path.
template <typename Stream>
void WebSocketSession<Stream>::closeNow() {
  if (!closed_) {
    closed_ = true;
    if (lingerBound_) lingerBound_->cancel();
    writes_.clear();
    queuedBytes_ = 0;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
  }
  finish();
}

template <typename Stream>
void WebSocketSession<Stream>::finish() {
  if (finished_) return;
  finished_ = true;
  // A session whose handshake failed was never added to the manager but does hold a place in the
  // registry.
  if (registered_) context_->webSocketManager->removeConnection(connectionId_);
  auto keep = context_->registry->remove(registryId_);
  // `keep` goes at the end of this handler, on this strand.
}

// The member bodies are visible only in this source, so another stream type needs its own line
// here. Its lowest layer must offer socket-like `shutdown` and `close`.
template class WebSocketSession<boost::asio::ip::tcp::socket>;
template class WebSocketSession<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;
template class WebSocketSession<InMemoryStream>;

}  // namespace quorvel
