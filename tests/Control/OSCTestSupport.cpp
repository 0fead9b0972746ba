/*
 * Turns callback-based OSC calls into blocking steps for tests: a call is started with a
 * completion callback, then waited on until the callback has stored a result or set a flag. The
 * fixture installs its message handler on construction, so `received` fills while a test waits,
 * and teardown waits for shutdown before it releases the helper and stops the runtime.
 */
#include "OSCTestSupport.h"

#include "support/TestSupport.h"

#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

namespace quorvel::test {

namespace asio = boost::asio;

// Binds UDP to a system-chosen port, then tries TCP on the same number while the UDP socket still
// holds it; 50 failed attempts return 0. Both sockets close on return, so nothing reserves the
// port for the caller.
std::uint16_t freeOscPort() {
  asio::io_context io;
  for (int attempt = 0; attempt < 50; ++attempt) {
    asio::ip::udp::socket udp(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    const auto port = udp.local_endpoint().port();
    boost::system::error_code ec;
    asio::ip::tcp::acceptor tcp(io);
    tcp.open(asio::ip::tcp::v4(), ec);
    if (!ec) tcp.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (!ec) return port;
  }
  return 0;
}

bool waitFor(const std::function<bool()>& condition) { return waitUntil(condition, std::chrono::seconds(20)); }

void awaitVoid(const std::function<void(std::function<void()>)>& start) {
  bool done = false;
  start([&done] { done = true; });
  waitFor([&] { return done; });
}

OSCFixture::OSCFixture() {
  helper->setMessageHandler(&context, [this](const OSCHelper::ReceivedMessage& message) { received.push_back(message); });
}

OSCFixture::~OSCFixture() {
  awaitVoid([this](auto done) { helper->shutdown(done); });
  helper.reset();
  runtime.stop();
}

OSCHelper::Result OSCFixture::startOn(std::uint16_t chosen, bool udp, bool tcp) {
  OSCServerConfiguration configuration;
  configuration.isEnabled = true;
  configuration.receivePort = chosen;
  configuration.enableUDP = udp;
  configuration.enableTCP = tcp;
  return await<OSCHelper::Result>([&](auto done) { helper->startServer(configuration, done); });
}

OSCHelper::Result OSCFixture::start(bool udp, bool tcp, std::optional<QString> interface) {
  OSCHelper::Result result;
  for (int attempt = 0; attempt < 20; ++attempt) {
    port = freeOscPort();
    OSCServerConfiguration configuration;
    configuration.isEnabled = true;
    configuration.receivePort = port;
    configuration.enableUDP = udp;
    configuration.enableTCP = tcp;
    configuration.interface = interface;
    result = await<OSCHelper::Result>([&](auto done) { helper->startServer(configuration, done); });
    // A bind failure leads to a new port, up to 20 times, because the port can be taken after the
    // check; other errors return at once.
    if (result || result.error().code != OSCError::Code::bindFailed) return result;
  }
  return result;
}

bool OSCFixture::waitForReceived(std::size_t count) {
  return waitFor([&] { return received.size() >= count; });
}

}  // namespace quorvel::test
