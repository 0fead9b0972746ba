#pragma once

// Declarations only: the Beast client code behind these helpers is compiled once, in
// LoopbackClients.cpp, instead of in every test that talks to the server.

#include <boost/beast/http/field.hpp>
#include <boost/system/error_code.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::test {

namespace http = boost::beast::http;

inline constexpr auto kClientDeadline = std::chrono::seconds(15);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One HTTP response as received. Accessors are named as on a Beast response so checks
// read the same either way.
struct LoopbackResponse {
  unsigned status = 0;
  HeaderList headers;  // in the order received
  std::string content;

  unsigned result_int() const { return status; }
  const std::string& body() const { return content; }
  // The first header of that name (case-insensitive); empty when absent.
  std::string operator[](std::string_view name) const;
  std::string operator[](http::field name) const;
  std::size_t count(std::string_view name) const;
};

// The close frame the server answered with.
struct LoopbackCloseReason {
  std::uint16_t code = 0;
  std::string reason;
};

// One plain TCP connection to the server on loopback, written and read by hand.
class LoopbackHTTPClient {
 public:
  explicit LoopbackHTTPClient(std::uint16_t port);
  // From another loopback address (such as 127.0.0.2), as a second client would connect.
  LoopbackHTTPClient(std::uint16_t port, const std::string& fromAddress);
  ~LoopbackHTTPClient();
  LoopbackHTTPClient(const LoopbackHTTPClient&) = delete;
  LoopbackHTTPClient& operator=(const LoopbackHTTPClient&) = delete;

  bool connected() const;
  bool write(const std::string& bytes);
  bool send(const std::string& method, const std::string& target, const HeaderList& headers = {},
            const std::string& body = {});
  std::optional<LoopbackResponse> readResponse();
  // Reads up to and including `delimiter`.
  std::optional<std::string> readUntil(const std::string& delimiter);
  // True when the server closes the connection (reading ends) before the deadline.
  bool closedByServer();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// One request on a fresh connection.
std::optional<LoopbackResponse> requestOnce(std::uint16_t port, const std::string& method, const std::string& target,
                                            const HeaderList& headers = {}, const std::string& body = {});

// A WebSocket client of the event channel.
class LoopbackWebSocketClient {
 public:
  LoopbackWebSocketClient();
  ~LoopbackWebSocketClient();
  LoopbackWebSocketClient(const LoopbackWebSocketClient&) = delete;
  LoopbackWebSocketClient& operator=(const LoopbackWebSocketClient&) = delete;

  // False when the connection or the handshake fails (a refused upgrade closes the connection).
  bool connect(std::uint16_t port, const std::string& target, const HeaderList& headers = {});
  bool sendText(const std::string& text);
  bool sendBinary(const std::string& bytes);
  // One fragment of a message: `last` ends it.
  bool sendFragment(const std::string& text, bool last, bool first);
  std::optional<std::string> readText(std::chrono::milliseconds deadline = kClientDeadline);
  std::optional<nlohmann::json> readJSON();
  // The close frame the server sent, once a read has ended with it.
  std::optional<LoopbackCloseReason> closeReceived() const;
  // Sends a close frame with `code` and waits for the server's answer.
  std::optional<LoopbackCloseReason> closeWith(std::uint16_t code);
  boost::system::error_code lastError() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace quorvel::test
