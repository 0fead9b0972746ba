#pragma once

#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/APIServer.h"
#include "ApplicationAPI/FakeDataSource.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

// The local API server with every REST resource, over the tests' fake data source, on an
// ephemeral loopback port: started once per fuzzing process.
class LoopbackApiServer {
 public:
  static LoopbackApiServer& instance() {
    static LoopbackApiServer server;
    return server;
  }

  std::uint16_t port() const { return port_; }

  // A client connection. Each comes from another loopback address (127.1.0.0/16 and up):
  // the client closes first, and the TIME_WAIT of thousands of connections a minute would
  // use up one address's ports.
  class Connection {
   public:
    explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
      if (fd_ < 0) std::abort();
      static std::uint32_t next = 0;
      sockaddr_in source{};
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl((127u << 24) | ((1u << 16) + next++ % (1u << 22)));
      if (::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) std::abort();
      const timeval timeout{2, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      const linger reset{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      // A frame and the ping behind it go out at once, not after the server's delayed ACK.
      const int noDelay = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // A server that no longer takes connections (its threads stuck, its queue full) is a fault.
      int connected = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      if (connected != 0 && errno == EINTR) {
        // libFuzzer's timer signal cut the wait short: the connection goes on; wait for it.
        pollfd ready{fd_, POLLOUT, 0};
        while (::poll(&ready, 1, 2000) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        connected = error == 0 ? 0 : -1;
        errno = error;
      }
      if (connected != 0) {
        std::fprintf(stderr, "connect to the API server failed: %s\n", std::strerror(errno));
        std::abort();
      }
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the server has stopped taking bytes (it may close early, and may).
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      }
      return true;
    }
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    // Reads until `until` has arrived (or, with none, until the server closes); bounded by
    // the receive timeout.
    std::string receive(std::string_view until = {}) {
      std::string received;
      char buffer[4096];
      while (until.empty() || received.find(until) == std::string::npos) {
        acknowledgeAtOnce();
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
        if (received.size() > (1u << 20)) break;
      }
      return received;
    }

    // What one read brings; empty once the server has closed (or after the receive timeout).
    std::string receiveSome() {
      char buffer[4096];
      acknowledgeAtOnce();
      for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
      }
    }

   private:
    // The server holds back its next small write (Nagle) until its last is acknowledged; a
    // delayed ACK would cost 40 ms per input. Linux clears this after a while: set per read.
    void acknowledgeAtOnce() {
      const int quickAck = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
    }

    int fd_;
  };

 private:
  LoopbackApiServer() {
    APIConfiguration configuration;
    configuration.port = 0;
    configuration.requestReadTimeout = std::chrono::seconds(1);
    APIServer::Options options;
    options.resources = std::make_shared<const APIResources>();
    server_ = std::make_unique<APIServer>(std::make_shared<test::FakeDataSource>(), configuration,
                                          APIRequestCallback{}, options);
    if (!server_->start() || !server_->boundPort()) std::abort();
    port_ = *server_->boundPort();
  }

  std::unique_ptr<APIServer> server_;
  std::uint16_t port_ = 0;
};

}  // namespace quorvel::fuzz
