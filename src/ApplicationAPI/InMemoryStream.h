#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace quorvel {

// One connection's bytes in memory: reads take what the client sent, given up front, at
// most `readSize` bytes a read and then the end of the stream; what is written is kept.
// Lets the local API's connection code run in the calling thread without a socket.
class InMemoryStream {
 public:
  struct Bytes {
    std::string input;
    std::size_t readSize = 64 * 1024;
    std::size_t readAt = 0;
    std::string output;
    bool closed = false;
  };
  using executor_type = boost::asio::io_context::executor_type;

  InMemoryStream(boost::asio::io_context& io, std::shared_ptr<Bytes> bytes)
      : executor_(io.get_executor()), bytes_(std::move(bytes)) {}

  executor_type get_executor() const noexcept { return executor_; }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& into) {
          boost::system::error_code ec;
          std::size_t n = 0;
          Bytes& b = *bytes_;
          if (b.closed) {
            ec = boost::asio::error::bad_descriptor;
          } else if (b.readAt >= b.input.size()) {
            ec = boost::asio::error::eof;
          } else {
            const std::size_t piece = std::min(std::max<std::size_t>(b.readSize, 1), b.input.size() - b.readAt);
            n = boost::asio::buffer_copy(into, boost::asio::buffer(b.input.data() + b.readAt, piece));
            b.readAt += n;
          }
          // Completed later, never inside the call that starts the read, as a socket does.
          boost::asio::post(executor_, boost::beast::bind_handler(std::move(handler), ec, n));
        },
        token, buffers);
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& from) {
          boost::system::error_code ec;
          std::size_t n = 0;
          Bytes& b = *bytes_;
          if (b.closed) {
            ec = boost::asio::error::broken_pipe;
          } else {
            n = boost::asio::buffer_size(from);
            const std::size_t at = b.output.size();
            b.output.resize(at + n);
            boost::asio::buffer_copy(boost::asio::buffer(b.output.data() + at, n), from);
          }
          boost::asio::post(executor_, boost::beast::bind_handler(std::move(handler), ec, n));
        },
        token, buffers);
  }

  void shutdown(boost::asio::socket_base::shutdown_type, boost::system::error_code& ec) {
    bytes_->closed = true;
    ec = {};
  }
  void close(boost::system::error_code& ec) {
    bytes_->closed = true;
    ec = {};
  }

 private:
  executor_type executor_;
  std::shared_ptr<Bytes> bytes_;
};

// How the frame layer closes such a stream (on a time-out) and ends a WebSocket over it.
inline void beast_close_socket(InMemoryStream& stream) {
  boost::system::error_code ignored;
  stream.close(ignored);
}

inline void teardown(boost::beast::role_type, InMemoryStream& stream, boost::system::error_code& ec) {
  stream.close(ec);
}

template <typename Handler>
void async_teardown(boost::beast::role_type, InMemoryStream& stream, Handler&& handler) {
  boost::system::error_code ec;
  stream.close(ec);
  boost::asio::post(stream.get_executor(), boost::beast::bind_handler(std::forward<Handler>(handler), ec));
}

}  // namespace quorvel
