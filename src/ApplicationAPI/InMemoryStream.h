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
#include <string_view>
#include <utility>

namespace quorvel {

// One connection's bytes in memory: reads take what the client has sent, at most `readSize`
// bytes a read; once all is read, a read waits for more (`more`) or gets the end of the stream
// (after `end`). What is written is kept. Lets the local API's connection code run in the
// calling thread without a socket.
class InMemoryStream {
 public:
  using executor_type = boost::asio::io_context::executor_type;

  struct Bytes {
    std::string input;
    std::size_t readSize = 64 * 1024;
    std::size_t readAt = 0;
    bool ended = false;
    std::string output;
    bool closed = false;

    // More of what the client sends; the end of it.
    void more(std::string_view sent) {
      input.append(sent);
      resume();
    }
    void end() {
      ended = true;
      resume();
    }

   private:
    friend class InMemoryStream;
    struct Waiting {
      virtual ~Waiting() = default;
      virtual void resume() = 0;
    };
    void resume() {
      if (auto read = std::move(waiting)) read->resume();
    }
    std::unique_ptr<Waiting> waiting;
  };

  InMemoryStream(boost::asio::io_context& io, std::shared_ptr<Bytes> bytes)
      : executor_(io.get_executor()), bytes_(std::move(bytes)) {}

  executor_type get_executor() const noexcept { return executor_; }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& into) { read(bytes_, executor_, std::move(handler), into); }, token,
        buffers);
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
    bytes_->resume();
    ec = {};
  }
  void close(boost::system::error_code& ec) {
    bytes_->closed = true;
    bytes_->resume();
    ec = {};
  }

 private:
  template <typename Handler, typename Buffers>
  struct WaitingRead : Bytes::Waiting {
    WaitingRead(std::shared_ptr<Bytes> bytes, executor_type executor, Handler handler, const Buffers& into)
        : bytes(std::move(bytes)), executor(executor), handler(std::move(handler)), into(into) {}
    void resume() override { read(std::move(bytes), executor, std::move(handler), into); }
    std::shared_ptr<Bytes> bytes;
    executor_type executor;
    Handler handler;
    Buffers into;
  };

  template <typename Handler, typename Buffers>
  static void read(std::shared_ptr<Bytes> bytes, executor_type executor, Handler handler, const Buffers& into) {
    boost::system::error_code ec;
    std::size_t n = 0;
    Bytes& b = *bytes;
    if (b.closed) {
      ec = boost::asio::error::bad_descriptor;
    } else if (b.readAt >= b.input.size() && !b.ended) {
      b.waiting = std::make_unique<WaitingRead<Handler, Buffers>>(bytes, executor, std::move(handler), into);
      return;
    } else if (b.readAt >= b.input.size()) {
      ec = boost::asio::error::eof;
    } else {
      const std::size_t piece = std::min(std::max<std::size_t>(b.readSize, 1), b.input.size() - b.readAt);
      n = boost::asio::buffer_copy(into, boost::asio::buffer(b.input.data() + b.readAt, piece));
      b.readAt += n;
    }
    // Completed later, never inside the call that starts the read, as a socket does.
    boost::asio::post(executor, boost::beast::bind_handler(std::move(handler), ec, n));
  }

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
