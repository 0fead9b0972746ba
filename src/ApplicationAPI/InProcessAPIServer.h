#pragma once

#include "ApplicationAPI/APIConfiguration.h"
#include "ApplicationAPI/APIConnectionContext.h"
#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIResourceHandlers.h"

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace quorvel {

// The local API server's connection code (request parsing, routing, event streams and the
// WebSocket session) run in the calling thread over bytes in memory: answers what one
// client sends on one connection without a socket or the server's threads.
class InProcessAPIServer {
 public:
  InProcessAPIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                     std::shared_ptr<const APIResourceHandlers> resources);
  ~InProcessAPIServer();

  InProcessAPIServer(const InProcessAPIServer&) = delete;
  InProcessAPIServer& operator=(const InProcessAPIServer&) = delete;

  // Everything the server writes back on a connection that brings `sent` (read at most
  // `readSize` bytes at a time) and then ends, until the server has closed it. An answer
  // the data source gives on another thread is waited for.
  std::string exchange(std::string sent, std::size_t readSize = 64 * 1024);

 private:
  // First, so it goes last.
  boost::asio::io_context loop_;
  std::shared_ptr<APIConnectionContext> context_;
};

}  // namespace quorvel
