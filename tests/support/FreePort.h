#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <type_traits>

namespace quorvel::test {

// The lowest port the kernel hands out for outgoing connections.
inline int lowestEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int lowest = 0;
  return (range >> lowest) && lowest > 12000 ? lowest : 32768;
}

// A port nobody listens on at the moment, on any address, for a server a test starts. It is
// taken below the kernel's ephemeral range: a port from that range can go to another test's
// outgoing connection between this probe and the server's bind.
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
    if (free) return port;
  }
  ADD_FAILURE() << "no free port below " << ephemeral;
  return 0;
}

}  // namespace quorvel::test
