#pragma once
// The built application as the local API benches start it: in a home of its own with the API
// on, its output left out of the figures.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <string>

namespace quorvel::bench {

// A port the application can listen on for all addresses: chosen by the system for the same
// kind of socket, and without address reuse, so that no connection of another program still
// lingering on it (on any loopback address) makes the application's bind fail.
inline std::uint16_t unusedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io);
  boost::system::error_code ec;
  probe.open(boost::asio::ip::tcp::v4(), ec);
  if (!ec) probe.bind({boost::asio::ip::address_v4::any(), 0}, ec);
  return ec ? 0 : probe.local_endpoint(ec).port();
}

// The 1, 5 and 15 minute load averages as /proc/loadavg gives them.
inline std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Configuration, data and a private runtime folder in a temporary folder, with stored settings
// that turn the local API on at `port`.
class APIBenchHome {
 public:
  explicit APIBenchHome(std::uint16_t port) {
    for (const char* sub : {"config/Quorvel", "data", "run"}) QDir().mkpath(dir_.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings settings(dir_.filePath(QStringLiteral("config/Quorvel/Quorvel.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("applicationAPIEnabled"), true);
    settings.setValue(QStringLiteral("applicationAPIPort"), int(port));
  }

  // This process's environment, offscreen and pointed at the home.
  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
    return env;
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace quorvel::bench
