#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>

namespace quorvel::test {

// Claims `port` for this test process until it ends: tests run side by side, and a port one
// of them probed free is free again until its program binds it, seconds later under load, so
// another test could pick it meanwhile and talk to the wrong program. The claim is a lock on
// a file named after the port, which the system drops when the process ends, however.
inline bool claimPort(std::uint16_t port) {
  const std::string folder = "/tmp/quorvel-test-ports";
  ::mkdir(folder.c_str(), 0777);
  const std::string path = folder + "/" + std::to_string(port);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // nowhere to claim it: the probe alone decides
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, for the process's life
}

// The lowest port the kernel hands out for outgoing connections.
inline int lowestEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int lowest = 0;
  return (range >> lowest) && lowest > 12000 ? lowest : 32768;
}

// A port nobody listens on at the moment, on any address, and that no other test process
// running now was given, for a server a test starts. It is taken below the kernel's ephemeral
// range: a port from that range can go to another test's outgoing connection between this
// probe and the server's bind.
template <typename Socket = QTcpServer>
std::uint16_t freePort() {
  static std::mt19937 random{std::random_device{}()};
  const int ephemeral = lowestEphemeralPort();
  std::uniform_int_distribution<int> pick(ephemeral - 12000, ephemeral - 1);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto port = static_cast<quint16>(pick(random));
    Socket probe;
    bool free = false;
    if constexpr (std::is_same_v<Socket, QTcpServer>) {
      free = probe.listen(QHostAddress::AnyIPv4, port);
    } else {
      free = probe.bind(QHostAddress::AnyIPv4, port);
    }
    if (free && claimPort(port)) return port;
  }
  ADD_FAILURE() << "no free port below " << ephemeral;
  return 0;
}

}  // namespace quorvel::test
