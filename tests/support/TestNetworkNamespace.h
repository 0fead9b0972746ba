#pragma once

#include <cstdint>
#include <string>

namespace quorvel::test {

// A network namespace joined to this machine by a veth pair with private addresses, made by
// the test and removed again: the nearest thing to another computer on the local network
// that a test may use. Needs CAP_NET_ADMIN; without it available() is false and problem()
// says why.
class TestNetworkNamespace {
 public:
  TestNetworkNamespace();
  ~TestNetworkNamespace();
  TestNetworkNamespace(const TestNetworkNamespace&) = delete;
  TestNetworkNamespace& operator=(const TestNetworkNamespace&) = delete;

  bool available() const { return available_; }
  const std::string& problem() const { return problem_; }
  // This machine's address on the pair (not loopback), and the namespace's.
  const std::string& hostAddress() const { return hostAddress_; }
  const std::string& peerAddress() const { return peerAddress_; }

  // Sends `request` from inside the namespace to hostAddress():port and returns every byte
  // received until the server closes or 5 s pass; empty when the connection fails.
  std::string exchange(std::uint16_t port, const std::string& request) const;

 private:
  void removeAll();

  std::string name_;
  std::string hostLink_;
  std::string peerLink_;
  std::string hostAddress_;
  std::string peerAddress_;
  bool available_ = false;
  std::string problem_;
};

}  // namespace quorvel::test
