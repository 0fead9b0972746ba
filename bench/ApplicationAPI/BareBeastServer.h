#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <thread>
#include <vector>

namespace quorvel::bench {

// The baseline: the least an HTTP/1.1 server on Boost.Beast does to answer GET with a small
// JSON body, on two threads like ours, keep-alive, nothing else.
class BareBeastServer {
 public:
  BareBeastServer();
  ~BareBeastServer();
  BareBeastServer(const BareBeastServer&) = delete;
  BareBeastServer& operator=(const BareBeastServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void accept();

  boost::asio::io_context io_{2};
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

}  // namespace quorvel::bench
