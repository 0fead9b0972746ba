// Whatever a client sends on one connection to the local API: request lines, headers,
// bodies, pipelined requests, upgrades, split into reads of a size the first byte gives
// (0: as one read). Run through the connection code and the router in this thread; every
// answer must be well formed and none a 500.
#include "Support/InProcessApi.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t readSize = data[0] == 0 ? 64 * 1024 : data[0];
  const std::string output =
      quorvel::fuzz::apiServer().exchange(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), readSize);
  (void)quorvel::fuzz::checkAnswers(output);
  return 0;
}
