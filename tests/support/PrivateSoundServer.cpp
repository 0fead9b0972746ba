#include "support/PrivateSoundServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quorvel::test {

using namespace std::chrono_literals;

PrivateSoundServer::PrivateSoundServer(QStringList modules)
    : socket_(dir_.filePath(QStringLiteral("native"))),
      runtime_(dir_.filePath(QStringLiteral("runtime"))),
      modules_(std::move(modules)) {
  QDir().mkpath(runtime_);
  // PulseAudio refuses a runtime directory that others may enter.
  QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivateSoundServer::~PrivateSoundServer() { stop(); }

QString PrivateSoundServer::address() const { return QStringLiteral("unix:") + socket_; }

bool PrivateSoundServer::start() {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
  env.remove(QStringLiteral("PULSE_SERVER"));
  // Off every message bus: a second server there refuses to run ("org.PulseAudio1 already taken").
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("DISPLAY"));
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--log-level=error"),
                        QStringLiteral("--load=module-native-protocol-unix socket=") + socket_};
  for (const auto& module : modules_) arguments << QStringLiteral("--load=") + module;
  process_.start(QStringLiteral("pulseaudio"), arguments);
  // Ready once it accepts a connection: its socket file exists a moment before it listens, and a
  // client in that moment is refused.
  const auto accepts = [&] {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = socket_.toLocal8Bit();
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    return connected;
  };
  // Answering once a client's request is served: the modules after the protocol load before
  // the server reads its socket.
  const auto answers = [&] {
    QProcess client;
    client.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + address(), QStringLiteral("info")});
    if (client.waitForFinished(10000)) return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    endChildProcess(client);
    return false;
  };
  const auto endedOr = [&](const auto& ready) {
    return waitUntil([&] { return process_.state() == QProcess::NotRunning || ready(); }, 60s) &&
           process_.state() == QProcess::Running;
  };
  return process_.waitForStarted(5000) && endedOr(accepts) && endedOr(answers);
}

void PrivateSoundServer::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(2000);
  QFile::remove(socket_);
}

}  // namespace quorvel::test
