// A WebSocket client of the local API, run through the connection code, the frame layer and
// the session in this thread. One upgraded connection serves input after input, as a client
// would, so an input costs only its frames: they are well formed, and the client never closes
// (raw frame bytes and closes go to the HTTP target, a connection each). An input is lines,
// each one masked frame: the line's first byte picks it (bits 0-2: 0-3 text, 4 binary, 5 text
// to be continued, 6 its continuation, 7 ping) and the size of the server's reads (bits 3-7:
// below 16 whole, else 1 to 16 bytes); the rest is the payload (command messages; text made
// UTF-8).
// Every frame the server sends must be well formed, and every text it sends JSON.
#include "Support/InProcessApi.h"

#include <QString>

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

// The frame of one line, and the read size it asks for.
struct Frame {
  std::string bytes;
  std::size_t readSize;
};

Frame framed(std::string_view line, bool& continuing) {
  const auto kind = std::uint8_t(line[0]) & 7;
  const unsigned split = std::uint8_t(line[0]) >> 3;
  const std::size_t readSize = split < 16 ? 64 * 1024 : split - 15;
  std::string payload(line.substr(1));
  if (kind == 7) return {maskedFrame(0x89, std::string_view(payload).substr(0, 125)), readSize};
  // A data frame while a fragmented text is open would be refused: it continues the text; a
  // continuation with none open starts a text.
  const bool binary = kind == 4 && !continuing;
  if (!binary) payload = QString::fromUtf8(payload.data(), qsizetype(payload.size())).toUtf8().toStdString();
  const bool last = kind != 5;
  const std::uint8_t opcode = continuing ? 0x0 : binary ? 0x2 : 0x1;
  continuing = !last;
  return {maskedFrame(std::uint8_t((last ? 0x80 : 0x00) | opcode), payload), readSize};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvel::fuzz::checkFrames;
  using quorvel::fuzz::fail;
  static std::unique_ptr<quorvel::InProcessAPIServer::Connection> client;
  if (!client || !client->isOpen()) {
    client.reset();
    client = quorvel::fuzz::apiServer().connect();
    const std::string answer = client->send(
        "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    if (!answer.starts_with("HTTP/1.1 101 ")) fail("the upgrade was refused", answer);
    checkFrames(quorvel::fuzz::checkAnswers(answer), answer);
  }
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  bool continuing = false;
  while (!lines.empty()) {
    const auto end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty()) continue;
    const Frame frame = framed(line, continuing);
    const std::string output = client->send(frame.bytes, frame.readSize);
    checkFrames(output, output);
    // Well-formed frames from a client that never closes: the server must keep the session.
    if (!client->isOpen()) fail("the server closed the session", output);
  }
  // A text left open is ended, so that the next input starts afresh.
  if (continuing) {
    const std::string output = client->send(maskedFrame(0x80, {}));
    checkFrames(output, output);
  }
  return 0;
}
