// A WebSocket client of the local API after a valid upgrade. The first byte picks what
// follows: raw frame bytes, or the rest sent as the payload of one masked text frame (a
// command message). The server answers, refuses or closes; nothing may crash.
//
// Raw bytes may leave the stream anywhere (inside a frame), so each such input has a
// connection of its own. Text frames share one upgraded connection for as long as the server
// keeps it: after each, a ping's pong shows the server has read the frame. A connection and
// upgrade per input cost most of the time of an input.
#include "Support/LoopbackApiServer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using quorvel::fuzz::LoopbackApiServer;

namespace {

std::string maskedFrame(std::uint8_t opcode, std::string_view payload) {
  std::string frame;
  frame.push_back(char(0x80 | opcode));
  const std::size_t size = payload.size();
  if (size < 126) {
    frame.push_back(char(0x80 | size));
  } else if (size <= 0xffff) {
    frame.push_back(char(0x80 | 126));
    frame.push_back(char(size >> 8));
    frame.push_back(char(size & 0xff));
  } else {
    frame.push_back(char(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(char((std::uint64_t(size) >> shift) & 0xff));
  }
  const char mask[4] = {0x1f, 0x2e, 0x3d, 0x4c};
  frame.append(mask, 4);
  for (std::size_t i = 0; i < size; ++i) frame.push_back(char(payload[i] ^ mask[i % 4]));
  return frame;
}

// An upgraded connection and the server's frames read from it.
class WebSocketClient {
 public:
  WebSocketClient() : connection_(LoopbackApiServer::instance().port()) {
    const auto port = LoopbackApiServer::instance().port();
    const std::string upgrade = "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    connection_.send(upgrade);
    std::string answer;
    std::size_t end = std::string::npos;
    while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
      auto more = connection_.receiveSome();
      if (more.empty()) break;
      answer += more;
    }
    if (answer.rfind("HTTP/1.1 101", 0) != 0 || end == std::string::npos) {
      std::fprintf(stderr, "the upgrade was answered: %s\n", answer.substr(0, 200).c_str());
      std::abort();
    }
    pending_ = answer.substr(end + 4);  // the welcome message may have come along
  }

  LoopbackApiServer::Connection& connection() { return connection_; }

  // True when the server answered a ping sent after everything before it, so it has read
  // all of that; false when it closed or went quiet.
  bool settle() {
    const std::string token = std::to_string(++pings_);
    if (!connection_.send(maskedFrame(0x9, token))) return false;
    for (;;) {
      auto frame = nextFrame();
      if (!frame || frame->first == 0x8) return false;
      if (frame->first == 0xA && frame->second == token) return true;
    }
  }

 private:
  // The next whole frame from the server: its opcode and payload.
  std::optional<std::pair<int, std::string>> nextFrame() {
    for (;;) {
      if (pending_.size() >= 2) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(pending_[i]); };
        std::size_t header = 2;
        std::uint64_t length = byte(1) & 0x7f;
        if (length == 126) {
          header = 4;
          if (pending_.size() >= header) length = (std::uint64_t(byte(2)) << 8) | byte(3);
        } else if (length == 127) {
          header = 10;
          if (pending_.size() >= header) {
            length = 0;
            for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
          }
        }
        const bool masked = byte(1) & 0x80;  // never from a server; tolerated
        if (masked) header += 4;
        if (pending_.size() >= header && length <= (1u << 24) && pending_.size() - header >= length) {
          std::string payload = pending_.substr(header, static_cast<std::size_t>(length));
          if (masked) {
            for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= pending_[header - 4 + i % 4];
          }
          const int opcode = byte(0) & 0x0f;
          pending_.erase(0, header + static_cast<std::size_t>(length));
          return std::make_pair(opcode, std::move(payload));
        }
        if (length > (1u << 24)) return std::nullopt;
      }
      auto more = connection_.receiveSome();
      if (more.empty()) return std::nullopt;
      pending_ += more;
    }
  }

  LoopbackApiServer::Connection connection_;
  std::string pending_;
  std::uint64_t pings_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    WebSocketClient client;
    client.connection().send(rest);
    client.connection().finishSending();
    (void)client.connection().receive();
    return 0;
  }
  static std::unique_ptr<WebSocketClient> shared;
  if (!shared) shared = std::make_unique<WebSocketClient>();
  if (!shared->connection().send(maskedFrame(0x1, rest)) || !shared->settle()) shared.reset();
  return 0;
}
