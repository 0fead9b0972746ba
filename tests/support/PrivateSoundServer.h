#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvel::test {

// A PulseAudio server of one test alone, on a socket of its own, which the test may stop
// and start again under the code it tests. Stopped when it goes.
class PrivateSoundServer {
 public:
  // `modules`: loaded at each start after the native protocol, e.g.
  // "module-null-source source_name=NAME".
  explicit PrivateSoundServer(QStringList modules = {});
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // "unix:" and the socket's path: what PULSE_SERVER or a client's server name takes.
  QString address() const;
  // Starts the server and waits until it answers a client; false when it did not come up.
  bool start();
  // Ends the server and removes its socket; does nothing when it is not running.
  void stop();
  // Its process, to stop and continue it as a hang would (0 when it is not running).
  qint64 pid() const { return process_.processId(); }

 private:
  QTemporaryDir dir_;
  QString socket_;
  QString runtime_;
  QStringList modules_;
  QProcess process_;
};

}  // namespace quorvel::test
