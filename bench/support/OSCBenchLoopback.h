#pragma once
// What a bench that sends real OSC packets over loopback to the program's OSC server needs: the
// server started on a free port, and packets sent in bursts as fast as they are handled.
#include "Control/OSCHelper.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorvel::bench {

// The port the server listens on, or 0 when no port in [first, last) could be bound.
inline std::uint16_t startOscServerOnFreePort(OSCHelper& helper, std::uint16_t first, std::uint16_t last) {
  for (std::uint16_t candidate = first; candidate < last; ++candidate) {
    OSCServerConfiguration configuration;
    configuration.isEnabled = true;
    configuration.receivePort = candidate;
    configuration.enableTCP = false;
    configuration.interface = QStringLiteral("127.0.0.1");
    bool done = false, ok = false;
    helper.startServer(configuration, [&](OSCHelper::Result result) {
      ok = bool(result);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (ok) return candidate;
  }
  return 0;
}

// Sends `total` copies of `packet` to `server` in bursts of `burst`, each burst once the previous
// one has been handled (`handled` counts what the server's handler has taken).
inline void sendInBursts(boost::asio::ip::udp::socket& socket, const boost::asio::ip::udp::endpoint& server,
                         const QByteArray& packet, int total, int burst, const int& handled) {
  const int start = handled;
  for (int sent = 0; sent < total;) {
    const int count = std::min(burst, total - sent);
    for (int i = 0; i < count; ++i)
      socket.send_to(boost::asio::buffer(packet.constData(), std::size_t(packet.size())), server);
    sent += count;
    QElapsedTimer wait;
    wait.start();
    // A packet lost on the way would stall the burst; after a second it is given up.
    while (handled - start < sent && wait.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

}  // namespace quorvel::bench
