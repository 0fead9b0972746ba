// A WebSocket client of the local API after a valid upgrade, run through the connection
// code, the frame layer and the session in this thread. The first byte picks the form of
// the rest (bit 0) and the size of the server's reads (the other bits; 0: whole):
//   raw: the bytes as they come, frames or not;
//   messages: lines, each one masked frame; the line's first byte picks the frame (0-2 text,
//     3 binary, 4 text to be continued, 5 the continuation, 6 ping, 7 close), the rest is
//     its payload (command messages).
// Every frame the server sends must be well formed, and every text it sends JSON.
#include "Support/InProcessApi.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string maskedFrame(std::uint8_t first, std::string_view payload) {
  std::string frame;
  frame.push_back(char(first));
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

std::string framedMessages(std::string_view lines) {
  constexpr std::uint8_t kFirst[8] = {0x81, 0x81, 0x81, 0x82, 0x01, 0x80, 0x89, 0x88};
  std::string frames;
  while (!lines.empty()) {
    const auto end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty()) continue;
    frames += maskedFrame(kFirst[std::uint8_t(line[0]) & 7], line.substr(1));
  }
  return frames;
}

// The server's frames: never masked, each whole, every text a JSON document.
void checkFrames(std::string_view frames, std::string_view output) {
  using quorvel::fuzz::fail;
  while (!frames.empty()) {
    if (frames.size() < 2) fail("a frame is cut short", output);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(frames[i]); };
    if (byte(1) & 0x80) fail("the server masked a frame", output);
    std::size_t header = 2;
    std::uint64_t length = byte(1) & 0x7f;
    if (length >= 126) {
      header = length == 126 ? 4 : 10;
      if (frames.size() < header) fail("a frame header is cut short", output);
      length = 0;
      for (std::size_t i = 2; i < header; ++i) length = (length << 8) | byte(i);
    }
    if (frames.size() - header < length) fail("a frame is cut short", output);
    const std::string_view payload = frames.substr(header, length);
    const int opcode = byte(0) & 0x0f;
    if (opcode == 0x1 && !nlohmann::json::accept(payload)) fail("the server sent a text that is not JSON", output);
    frames.remove_prefix(header + length);
    if (opcode == 0x8) return;  // nothing follows a close
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t readSize = (data[0] >> 1) == 0 ? 64 * 1024 : data[0] >> 1;
  std::string sent =
      "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  sent += (data[0] & 1) ? std::string(rest) : framedMessages(rest);
  const std::string output = quorvel::fuzz::apiServer().exchange(std::move(sent), readSize);
  if (!output.starts_with("HTTP/1.1 101 ")) quorvel::fuzz::fail("the upgrade was refused", output);
  checkFrames(quorvel::fuzz::checkAnswers(output), output);
  return 0;
}
