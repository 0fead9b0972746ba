// Whatever a client sends on one connection to the local API: request lines, headers,
// bodies, pipelined requests, upgrades and whatever bytes follow them as WebSocket frames,
// split into reads of the size the first byte gives (1 to 127; from 128 on, one read). Run
// through the connection code, the router and the frame layer in this thread; every answer
// must be well formed and none a 500, and so must every frame after an upgrade.
#include "Support/InProcessApi.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t readSize = data[0] >= 128 || data[0] == 0 ? 64 * 1024 : data[0];
  const std::string output =
      quorvel::fuzz::apiServer().exchange(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), readSize);
  const std::string_view frames = quorvel::fuzz::checkAnswers(output);
  if (output.find(" 101 ") == 8) quorvel::fuzz::checkFrames(frames, output);
  return 0;
}
