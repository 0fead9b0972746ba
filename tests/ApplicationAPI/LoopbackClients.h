#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

inline constexpr auto kClientDeadline = std::chrono::seconds(15);

// Runs one asynchronous step on `io` until it completes or the deadline passes (then the
// socket is closed so the step ends). True when it completed in time.
template <typename Socket>
bool runStep(asio::io_context& io, Socket& socket, bool& done, std::chrono::milliseconds deadline = kClientDeadline) {
  // A context that ran out of work stays stopped, and without the restart run_for would return at
  // once. It also returns early when the step is finished, so the deadline is spent only on a
  // stalled one.
  io.restart();
  io.run_for(deadline);
  // `done` means that the handler ran, not that it succeeded; callers check the error code
  // themselves.
  if (done) return true;
  beast::error_code ignored;
  // The pending handler refers to local variables of the caller. Closing the socket aborts the
  // operation, and the second run lets the handler finish before those variables go out of scope.
  beast::get_lowest_layer(socket).close(ignored);
  io.restart();
  io.run_for(std::chrono::seconds(5));
  return false;
}

// One plain TCP connection to the server on loopback, written and read by hand.
class LoopbackHTTPClient {
 public:
  explicit LoopbackHTTPClient(std::uint16_t port) : socket_(io_) {
    beast::error_code ec;
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // A failed connection does not throw; callers ask connected() or see the first write fail.
    connected_ = !ec;
  }

  bool connected() const { return connected_; }

  bool write(const std::string& bytes) {
    beast::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
    return !ec;
  }

  bool send(const std::string& method, const std::string& target,
            const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& body = {}) {
    // Host is already written here, so passing another in `headers` sends two. Tests that need a
    // different one use write().
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // A POST or PUT without a body still says "Content-Length: 0", which tells the server that no
    // body follows.
    if (!body.empty() || method == "POST" || method == "PUT") {
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    return write(request);
  }

  std::optional<http::response<http::string_body>> readResponse() {
    http::response_parser<http::string_body> parser;
    // A body over 16 MiB ends the read with an error and so gives an empty optional.
    parser.body_limit(16 * 1024 * 1024);
    bool done = false;
    beast::error_code result;
    // Bytes that arrive after the end of this response stay in buffer_, where the next
    // readResponse or readUntil finds them.
    http::async_read(socket_, buffer_, parser, [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    if (!runStep(io_, socket_, done) || result) return std::nullopt;
    return parser.release();
  }

  // Reads up to and including `delimiter`.
  std::optional<std::string> readUntil(const std::string& delimiter) {
    for (;;) {
      // What is already held is searched before reading, since an earlier read may have brought
      // the delimiter along. With "a\n\nb" held and "\n\n" wanted, "a\n\n" is returned and "b"
      // stays for the next call.
      const std::string held = beast::buffers_to_string(buffer_.data());
      if (const auto at = held.find(delimiter); at != std::string::npos) {
        buffer_.consume(at + delimiter.size());
        return held.substr(0, at + delimiter.size());
      }
      bool done = false;
      beast::error_code result;
      std::size_t length = 0;
      socket_.async_read_some(buffer_.prepare(4096), [&](beast::error_code ec, std::size_t n) {
        result = ec;
        length = n;
        done = true;
      });
      if (!runStep(io_, socket_, done) || result) return std::nullopt;
      // Up to 4096 bytes were prepared, but just those that arrived are made part of the buffer.
      buffer_.commit(length);
    }
  }

  // True when the server closes the connection (reading ends) before the deadline.
  bool closedByServer() {
    bool done = false;
    beast::error_code result;
    char byte;
    // Reads from the socket and not from buffer_, so the expected answers should be read first. A
    // byte that arrives means the connection is still in use and gives false, as does a timeout.
    socket_.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    return runStep(io_, socket_, done) && result;
  }

 private:
  // Declared before the socket so that it is built first and destroyed last; the socket must not
  // outlive its context.
  asio::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  bool connected_ = false;
};

// One request on a fresh connection.
inline std::optional<http::response<http::string_body>> requestOnce(
    std::uint16_t port, const std::string& method, const std::string& target,
    const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& body = {}) {
  LoopbackHTTPClient client(port);
  if (!client.connected() || !client.send(method, target, headers, body)) return std::nullopt;
  return client.readResponse();
}

// A WebSocket client of the event channel.
class LoopbackWebSocketClient {
 public:
  LoopbackWebSocketClient() : ws_(io_) {}

  // False when the connection or the handshake fails (a refused upgrade closes the connection).
  bool connect(std::uint16_t port, const std::string& target,
               const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    beast::error_code ec;
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    // The headers are captured by value because the stream keeps the decorator. Setting a field
    // replaces one of the same name, so a Host given here takes the place of the default.
    ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
      for (const auto& [name, value] : headers) request.set(name, value);
    }));
    bool done = false;
    ws_.async_handshake("127.0.0.1", target, [&](beast::error_code e) {
      ec = e;
      done = true;
    });
    return runStep(io_, ws_, done) && !ec;
  }

  bool sendText(const std::string& text) { return write(text, true); }
  bool sendBinary(const std::string& bytes) { return write(bytes, false); }

  // One fragment of a message: `last` ends it.
  bool sendFragment(const std::string& text, bool last, bool first) {
    // The message type is chosen at the first fragment and holds for the rest. "sub" with first
    // set, then "scribe" with last set, reach the server as one text message, "subscribe".
    if (first) ws_.text(true);
    bool done = false;
    beast::error_code ec;
    ws_.async_write_some(last, asio::buffer(text), [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    return runStep(io_, ws_, done) && !ec;
  }

  // A short deadline can show that no message comes, but running into it closes the socket.
  std::optional<std::string> readText(std::chrono::milliseconds deadline = kClientDeadline) {
    beast::flat_buffer buffer;
    bool done = false;
    beast::error_code ec;
    ws_.async_read(buffer, [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    if (!runStep(io_, ws_, done, deadline) || ec) {
      // Kept until the next failed read; a later success does not clear it. After a timeout it
      // holds the error of the aborted read.
      lastError_ = ec;
      return std::nullopt;
    }
    return beast::buffers_to_string(buffer.data());
  }

  std::optional<nlohmann::json> readJSON() {
    auto text = readText();
    if (!text) return std::nullopt;
    // Text that is not JSON gives a discarded value, so an empty optional means that no message
    // was read.
    return nlohmann::json::parse(*text, nullptr, false);
  }

  // Sends a close frame and waits for the server's answer.
  std::optional<websocket::close_reason> closeWith(websocket::close_code code) {
    bool done = false;
    beast::error_code ec;
    ws_.async_close(code, [&](beast::error_code e) {
      ec = e;
      done = true;
    });
    if (!runStep(io_, ws_, done) || ec) return std::nullopt;
    return ws_.reason();
  }

  beast::error_code lastError() const { return lastError_; }

 private:
  bool write(const std::string& bytes, bool text) {
    // The setting stays on the stream, so it is made before each message; otherwise text sent
    // after a binary message would go out as binary.
    ws_.text(text);
    bool done = false;
    beast::error_code ec;
    ws_.async_write(asio::buffer(bytes), [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    return runStep(io_, ws_, done) && !ec;
  }

  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  beast::error_code lastError_;
};

}  // namespace quorvel::test
