#pragma once

#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/FakeDataSource.h"
#include "ApplicationAPI/InProcessAPIServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

// The local API with every REST resource over the tests' fake data source, its connection
// code run in this thread: made once per fuzzing process.
inline InProcessAPIServer& apiServer() {
  static InProcessAPIServer* server = [] {
    APIConfiguration configuration;
    configuration.openAPISpecPath = QUORVEL_OPENAPI_PATH;
    return new InProcessAPIServer(std::make_shared<test::FakeDataSource>(), configuration,
                                  std::make_shared<const APIResources>());
  }();
  return *server;
}

[[noreturn]] inline void fail(const char* what, std::string_view output) {
  std::fprintf(stderr, "%s; the server wrote:\n%.*s\n", what, int(std::min<std::size_t>(output.size(), 2000)),
               output.data());
  std::abort();
}

// Walks the HTTP answers the server wrote: each a status line, headers and exactly the body
// its Content-Length gives, none a 500 (a fault of ours, never of the client). Returns
// what follows an upgrade (the WebSocket frames) or an event stream's head.
inline std::string_view checkAnswers(std::string_view output) {
  std::string_view rest = output;
  while (!rest.empty()) {
    // The frame layer answers a refused upgrade in the request's version.
    if (!(rest.starts_with("HTTP/1.1 ") || rest.starts_with("HTTP/1.0 ")) || rest.size() < 13) {
      fail("an answer does not start with a status line", output);
    }
    const int status = std::atoi(std::string(rest.substr(9, 3)).c_str());
    if (status < 100 || status > 599 || rest[12] != ' ') fail("an answer has no valid status", output);
    if (status == 500) fail("the server answered 500", output);
    const auto end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) fail("an answer's headers do not end", output);
    const std::string_view head = rest.substr(0, end + 2);
    rest.remove_prefix(end + 4);
    if (status == 101 || head.find("\r\nContent-Type: text/event-stream") != std::string_view::npos) return rest;
    if (status == 100) continue;
    const auto at = head.find("\r\nContent-Length: ");
    if (at == std::string_view::npos) fail("an answer has no Content-Length", output);
    const std::size_t length = std::strtoull(head.data() + at + 18, nullptr, 10);
    if (length > rest.size()) fail("an answer's body is shorter than its Content-Length", output);
    rest.remove_prefix(length);
  }
  return rest;
}

// The server's WebSocket frames: never masked, each whole, every text a JSON document.
inline void checkFrames(std::string_view frames, std::string_view output) {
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

}  // namespace quorvel::fuzz
