#pragma once

#include "ApplicationAPI/APIConnection.h"
#include "ApplicationAPI/APIConnectionContext.h"
#include "ApplicationAPI/EventStreamClient.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace quorvel {

// An upgraded connection of the event channel: completes the handshake, hands every text
// message to the WebSocket manager as a command and writes what the manager sends.
// Ping, pong and close frames are answered by the frame layer; binary messages are ignored.
template <typename Stream>
class WebSocketSession : public APIConnection,
                         public EventStreamClient,
                         public std::enable_shared_from_this<WebSocketSession<Stream>> {
 public:
  WebSocketSession(Stream stream, std::shared_ptr<const APIConnectionContext> context, std::string connectionId);
  ~WebSocketSession() override;

  // Takes the upgraded connection's place `registryId` in the context's registry and answers
  // the upgrade request.
  void start(boost::beast::http::request<boost::beast::http::empty_body> request, std::uint64_t registryId);
  void close() override;
  void send(std::shared_ptr<const std::string> text) override;

 private:
  void readNext();
  void writeNext();
  // Closes with 1009, then reads what the client still sends until it closes or a bound passes:
  // closing with unread input would reset the connection before the client reads the close.
  void refuseOversized();
  void sendCloseTooBig();
  void drain();
  void closeNow();
  void finish();

  boost::beast::websocket::stream<Stream, false> ws_;  // no permessage-deflate: never offered, and its code is costly to build
  std::shared_ptr<const APIConnectionContext> context_;
  std::string connectionId_;
  std::uint64_t registryId_ = 0;
  // Bounded by the largest message taken: a longer one ends the read with buffer_overflow.
  boost::beast::flat_buffer buffer_;
  std::unique_ptr<boost::asio::steady_timer> lingerBound_;
  std::array<char, 4096> drained_{};
  std::size_t drainedBytes_ = 0;
  bool lingering_ = false;
  std::deque<std::shared_ptr<const std::string>> writes_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool registered_ = false;
  bool closed_ = false;
  bool finished_ = false;
};

}  // namespace quorvel
