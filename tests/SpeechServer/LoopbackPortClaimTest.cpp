#include "SpeechServer/LoopbackPortClaim.h"
#include "support/FreePort.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace asio = boost::asio;

// What another program does with the port, and whether a speech server must then leave it.
TEST(LoopbackPortClaim, TakesOnlyAPortNoOtherSocketOrServerHolds) {
  struct Case {
    std::string holder;
    std::function<void(asio::ip::tcp::acceptor&, std::uint16_t)> hold;
    bool taken;
  };
  const asio::ip::tcp::endpoint loopback{asio::ip::address_v4::loopback(), 0};
  const std::vector<Case> cases = {
      {"nothing", [](asio::ip::tcp::acceptor&, std::uint16_t) {}, false},
      {"a listener",
       [](asio::ip::tcp::acceptor& socket, std::uint16_t port) {
         socket.open(asio::ip::tcp::v4());
         socket.set_option(asio::ip::tcp::acceptor::reuse_address(true));
         socket.bind({asio::ip::address_v4::loopback(), port});
         socket.listen();
       },
       true},
      {"an exclusive bind",
       [](asio::ip::tcp::acceptor& socket, std::uint16_t port) {
         socket.open(asio::ip::tcp::v4());
         socket.bind({asio::ip::address_v4::loopback(), port});
       },
       true},
      // What gRPC holds for a moment before it listens: no server yet, and the port is free.
      {"a shared bind, not listening",
       [](asio::ip::tcp::acceptor& socket, std::uint16_t port) {
         socket.open(asio::ip::tcp::v4());
         socket.set_option(asio::ip::tcp::acceptor::reuse_address(true));
         socket.bind({asio::ip::address_v4::loopback(), port});
       },
       false},
  };
  for (const auto& c : cases) {
    const auto port = test::freePort();
    asio::io_context context;
    asio::ip::tcp::acceptor other(context);
    c.hold(other, port);
    EXPECT_EQ(LoopbackPortClaim::heldByAnotherSocket(port), c.taken) << c.holder;
    LoopbackPortClaim claim;
    EXPECT_EQ(claim.take(port) == asio::error::address_in_use, c.taken) << c.holder;
  }
}

// Once a server's socket is handed to gRPC, the claim still tells a second server the port is
// taken, before that server's gRPC could try it.
TEST(LoopbackPortClaim, AClaimHeldKeepsTheNextServerOffThePortAndLetsItGoWhenReleased) {
  const auto port = test::freePort();
  auto first = std::make_unique<LoopbackPortClaim>();
  ASSERT_FALSE(first->take(port));
  first->releaseSocket();
  EXPECT_FALSE(LoopbackPortClaim::heldByAnotherSocket(port));
  LoopbackPortClaim second;
  EXPECT_EQ(second.take(port), asio::error::address_in_use);

  first.reset();
  LoopbackPortClaim third;
  EXPECT_FALSE(third.take(port));
}

}  // namespace
}  // namespace quorvel
