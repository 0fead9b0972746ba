#pragma once

#include "ApplicationAPI/APIConfiguration.h"
#include "ApplicationAPI/APIConnectionContext.h"
#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIResourceHandlers.h"
#include "ApplicationAPI/InMemoryStream.h"

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// The local API server's connection code (request parsing, routing, event streams and the
// WebSocket session) run in the calling thread over bytes in memory: answers what clients
// send without a socket or the server's threads.
class InProcessAPIServer {
 public:
  // A connection that stays open between sends.
  class Connection {
   public:
    Connection(InProcessAPIServer& server, std::shared_ptr<InMemoryStream::Bytes> bytes);
    // Ends what the client sends and lets the server finish.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Hands the server more bytes (read at most `readSize` at a time) and runs until it has
    // nothing left to do; returns what it wrote meanwhile.
    std::string send(std::string_view sent, std::size_t readSize = 64 * 1024);
    // False once the server has closed the connection.
    bool isOpen() const { return !bytes_->closed; }

   private:
    InProcessAPIServer& server_;
    std::shared_ptr<InMemoryStream::Bytes> bytes_;
  };

  InProcessAPIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                     std::shared_ptr<const APIResourceHandlers> resources);
  ~InProcessAPIServer();

  InProcessAPIServer(const InProcessAPIServer&) = delete;
  InProcessAPIServer& operator=(const InProcessAPIServer&) = delete;

  // Everything the server writes back on a connection that brings `sent` (read at most
  // `readSize` bytes at a time) and then ends, until the server has closed it. An answer
  // the data source gives on another thread is waited for.
  std::string exchange(std::string sent, std::size_t readSize = 64 * 1024);
  std::unique_ptr<Connection> connect();

 private:
  std::shared_ptr<InMemoryStream::Bytes> accept();
  void runUntilIdle();
  void runUntilClosed();

  // First, so it goes last.
  boost::asio::io_context loop_;
  std::shared_ptr<APIConnectionContext> context_;
};

}  // namespace quorvel
