#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::bench {

// The baseline: the least an HTTP/1.1 server on Boost.Beast does to answer GET with a fixed
// JSON body, keep-alive, nothing else. It runs `threads` loop threads, each pinned to `cores`
// (all allowed cores when empty).
class BareBeastServer {
 public:
  BareBeastServer(std::string body, int threads, const std::vector<int>& cores);
  ~BareBeastServer();
  BareBeastServer(const BareBeastServer&) = delete;
  BareBeastServer& operator=(const BareBeastServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void accept();

  std::string body_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

}  // namespace quorvel::bench
