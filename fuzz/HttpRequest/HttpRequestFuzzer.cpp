// Whatever a client sends on one connection to the local API server: request lines, headers,
// bodies, pipelined requests. The server answers or refuses and closes; nothing may crash.
#include "Support/LoopbackApiServer.h"

#include <cstdint>

using quorvel::fuzz::LoopbackApiServer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoopbackApiServer::Connection connection(LoopbackApiServer::instance().port());
  connection.send(std::string_view(reinterpret_cast<const char*>(data), size));
  connection.finishSending();
  (void)connection.receive();
  return 0;
}
