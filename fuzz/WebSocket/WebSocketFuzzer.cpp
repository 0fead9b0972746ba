// A WebSocket client of the local API after a valid upgrade. The first byte picks what
// follows: raw frame bytes, or the rest sent as the payload of one masked text frame (a
// command message). The server answers, refuses or closes; nothing may crash.
#include "Support/LoopbackApiServer.h"

#include <cstdint>
#include <cstdio>
#include <string>

using quorvel::fuzz::LoopbackApiServer;

namespace {

std::string maskedTextFrame(std::string_view payload) {
  std::string frame;
  frame.push_back(char(0x81));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto& server = LoopbackApiServer::instance();
  LoopbackApiServer::Connection connection(server.port());
  const std::string upgrade = "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!connection.send(upgrade)) return 0;
  const std::string answer = connection.receive("\r\n\r\n");
  if (answer.rfind("HTTP/1.1 101", 0) != 0) {
    std::fprintf(stderr, "the upgrade was answered: %s\n", answer.substr(0, 200).c_str());
    std::abort();
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  connection.send(data[0] & 1 ? std::string(rest) : maskedTextFrame(rest));
  connection.finishSending();
  (void)connection.receive();
  return 0;
}
