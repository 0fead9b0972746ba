/*
 * Gives tests blocking HTTP and WebSocket clients for a server on 127.0.0.1. TCP connects and raw
 * HTTP writes are synchronous; the other steps start an asynchronous operation whose handler
 * stores the error and sets a `done` flag, and runStep drives the client's own io_context until it
 * has finished. A step that misses its deadline costs the connection, since runStep closes the
 * socket. Network failures come back as false or an empty optional.
 */
#include "support/LoopbackClients.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>

namespace quorvel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Runs one asynchronous step on `io` until it completes or the deadline passes (then the
// socket is closed so the step ends). True when it completed in time.
template <typename Socket>
bool runStep(asio::io_context& io, Socket& socket, bool& done, std::chrono::milliseconds deadline = kClientDeadline) {
  // An io_context that ran out of work stays stopped, and run_for would return at once without
  // this.
  io.restart();
  io.run_for(deadline);
  if (done) return true;
  beast::error_code ignored;
  // The handler writes to the caller's local variables, so it must run before they go out of
  // scope. Closing the socket ends the operation with an error, and the second run delivers that.
  beast::get_lowest_layer(socket).close(ignored);
  io.restart();
  io.run_for(std::chrono::seconds(5));
  return false;
}

LoopbackResponse toLoopbackResponse(http::response<http::string_body>&& response) {
  LoopbackResponse result;
  result.status = response.result_int();
  for (const auto& field : response) result.headers.emplace_back(field.name_string(), field.value());
  result.content = std::move(response.body());
  return result;
}

}  // namespace

std::string LoopbackResponse::operator[](std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, beast::string_view(name.data(), name.size()))) return value;
  }
  return {};
}

std::size_t LoopbackResponse::count(std::string_view name) const {
  // Repeated headers are separate entries: two Set-Cookie lines count as 2, while operator[] gives
  // just the first.
  return std::count_if(headers.begin(), headers.end(), [name](const auto& header) {
    return beast::iequals(header.first, beast::string_view(name.data(), name.size()));
  });
}

std::string LoopbackResponse::operator[](http::field name) const {
  const auto text = http::to_string(name);
  return (*this)[std::string_view(text.data(), text.size())];
}

// `io` comes first because the socket is built on it and must be destroyed before it. `buffer`
// outlives a single read: bytes that arrive beyond one response or delimiter wait there for the
// next call.
struct LoopbackHTTPClient::Connection {
  asio::io_context io;
  tcp::socket socket{io};
  beast::flat_buffer buffer;
  bool connected = false;
};

LoopbackHTTPClient::LoopbackHTTPClient(std::uint16_t port) : connection_(std::make_unique<Connection>()) {
  beast::error_code ec;
  connection_->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  connection_->connected = !ec;
}

LoopbackHTTPClient::LoopbackHTTPClient(std::uint16_t port, const std::string& fromAddress)
    : connection_(std::make_unique<Connection>()) {
  beast::error_code ec;
  const auto to = asio::ip::make_address("127.0.0.1");
  connection_->socket.open(tcp::v4(), ec);
  // Binding before the connect fixes the source address, and port 0 lets the system choose the
  // port. The socket is IPv4, so `fromAddress` must be too. After a failure the later steps are
  // skipped, which keeps the first error for `connected`.
  if (!ec) connection_->socket.bind(tcp::endpoint(asio::ip::make_address(fromAddress), 0), ec);
  if (!ec) connection_->socket.connect(tcp::endpoint(to, port), ec);
  connection_->connected = !ec;
}

LoopbackHTTPClient::~LoopbackHTTPClient() = default;

bool LoopbackHTTPClient::connected() const { return connection_->connected; }

// The bytes go out exactly as given, so a test can send a partial or malformed request.
// kClientDeadline doesn't apply here.
bool LoopbackHTTPClient::write(const std::string& bytes) {
  beast::error_code ec;
  asio::write(connection_->socket, asio::buffer(bytes), ec);
  return !ec;
}

bool LoopbackHTTPClient::send(const std::string& method, const std::string& target, const HeaderList& headers,
                              const std::string& body) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // An empty POST or PUT still states "Content-Length: 0", whereas a GET without a body has no
  // such header.
  if (!body.empty() || method == "POST" || method == "PUT") {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  return write(request);
}

std::optional<LoopbackResponse> LoopbackHTTPClient::readResponse() {
  http::response_parser<http::string_body> parser;
  // A body above 16 MiB ends the read with an error, and the caller gets an empty optional.
  parser.body_limit(16 * 1024 * 1024);
  bool done = false;
  beast::error_code result;
  http::async_read(connection_->socket, connection_->buffer, parser, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  if (!runStep(connection_->io, connection_->socket, done) || result) return std::nullopt;
  return toLoopbackResponse(parser.release());
}

std::optional<std::string> LoopbackHTTPClient::readUntil(const std::string& delimiter) {
  auto& buffer = connection_->buffer;
  for (;;) {
    // The whole buffer is searched again after each read, so a delimiter split between two reads
    // is still found. With "ab||cd" held and "||" wanted, `at` is 2: four bytes are consumed,
    // "ab||" is returned and "cd" stays for the next read.
    const std::string held = beast::buffers_to_string(buffer.data());
    if (const auto at = held.find(delimiter); at != std::string::npos) {
      buffer.consume(at + delimiter.size());
      return held.substr(0, at + delimiter.size());
    }
    bool done = false;
    beast::error_code result;
    std::size_t length = 0;
    // prepare only lends space; the bytes join the readable part with the commit below, once their
    // number is known. The deadline starts anew with each read.
    connection_->socket.async_read_some(buffer.prepare(4096), [&](beast::error_code ec, std::size_t n) {
      result = ec;
      length = n;
      done = true;
    });
    if (!runStep(connection_->io, connection_->socket, done) || result) return std::nullopt;
    buffer.commit(length);
  }
}

bool LoopbackHTTPClient::closedByServer() {
  bool done = false;
  beast::error_code result;
  char byte;
  connection_->socket.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  // An arriving byte means the connection is still open: it gives false, and the byte is lost. A
  // timeout gives false too. Data already in `buffer` isn't looked at, so read the expected
  // response first.
  return runStep(connection_->io, connection_->socket, done) && result;
}

std::optional<LoopbackResponse> requestOnce(std::uint16_t port, const std::string& method, const std::string& target,
                                            const HeaderList& headers, const std::string& body) {
  LoopbackHTTPClient client(port);
  if (!client.connected() || !client.send(method, target, headers, body)) return std::nullopt;
  return client.readResponse();
}

struct LoopbackWebSocketClient::Connection {
  asio::io_context io;
  websocket::stream<tcp::socket, false> ws{io};  // the server never offers compression
  beast::error_code lastError;

  bool write(const std::string& bytes, bool text) {
    ws.text(text);
    bool done = false;
    beast::error_code ec;
    ws.async_write(asio::buffer(bytes), [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    return runStep(io, ws, done) && !ec;
  }
};

LoopbackWebSocketClient::LoopbackWebSocketClient() : connection_(std::make_unique<Connection>()) {}

LoopbackWebSocketClient::~LoopbackWebSocketClient() = default;

bool LoopbackWebSocketClient::connect(std::uint16_t port, const std::string& target, const HeaderList& headers) {
  auto& ws = connection_->ws;
  beast::error_code ec;
  // This connect has no deadline of its own; runStep covers the handshake only.
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return false;
  // Must be set before the handshake, whose request it changes. `set` replaces a field of the same
  // name, so the last of two equal names wins.
  ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  bool done = false;
  ws.async_handshake("127.0.0.1", target, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  return runStep(connection_->io, ws, done) && !ec;
}

bool LoopbackWebSocketClient::sendText(const std::string& text) { return connection_->write(text, true); }

bool LoopbackWebSocketClient::sendBinary(const std::string& bytes) { return connection_->write(bytes, false); }

bool LoopbackWebSocketClient::sendFragment(const std::string& text, bool last, bool first) {
  auto& ws = connection_->ws;
  // The type belongs to the whole message, so it is chosen with the first fragment. "he" (first)
  // and then "llo" (last) arrive as one text message, "hello".
  if (first) ws.text(true);
  bool done = false;
  beast::error_code ec;
  ws.async_write_some(last, asio::buffer(text), [&](beast::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  return runStep(connection_->io, ws, done) && !ec;
}

std::optional<std::string> LoopbackWebSocketClient::readText(std::chrono::milliseconds deadline) {
  beast::flat_buffer buffer;
  bool done = false;
  beast::error_code ec;
  // Reads one whole message, joining its fragments. Its type isn't checked, so a binary message is
  // returned as well.
  connection_->ws.async_read(buffer, [&](beast::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  if (!runStep(connection_->io, connection_->ws, done, deadline) || ec) {
    // Only a failed read sets this, and a later successful one doesn't clear it. closeReceived
    // depends on it.
    connection_->lastError = ec;
    return std::nullopt;
  }
  return beast::buffers_to_string(buffer.data());
}

std::optional<nlohmann::json> LoopbackWebSocketClient::readJSON() {
  auto text = readText();
  if (!text) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, not an empty optional; empty
  // means that no message came.
  return nlohmann::json::parse(*text, nullptr, false);
}

std::optional<LoopbackCloseReason> LoopbackWebSocketClient::closeWith(std::uint16_t code) {
  auto& ws = connection_->ws;
  bool done = false;
  beast::error_code ec;
  // Beast sends the frame and then reads on until the server's own close frame, dropping messages
  // that come before it.
  ws.async_close(websocket::close_reason(code), [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  if (!runStep(connection_->io, ws, done) || ec) return std::nullopt;
  const auto& reason = ws.reason();
  return LoopbackCloseReason{reason.code, std::string(reason.reason.data(), reason.reason.size())};
}

std::optional<LoopbackCloseReason> LoopbackWebSocketClient::closeReceived() const {
  // Beast reports `closed` only after a close frame, so a dropped connection or a timeout gives an
  // empty optional. closeWith doesn't set lastError, so its result is not seen here.
  if (connection_->lastError != websocket::error::closed) return std::nullopt;
  const auto& reason = connection_->ws.reason();
  return LoopbackCloseReason{reason.code, std::string(reason.reason.data(), reason.reason.size())};
}

boost::system::error_code LoopbackWebSocketClient::lastError() const { return connection_->lastError; }

}  // namespace quorvel::test
