#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvel::test {

// The built helper program run as a child process, its output collected.
class HelperProcess {
 public:
  static QString programPath();

  explicit HelperProcess(const QStringList& arguments);
  ~HelperProcess();  // kills a helper that is still running

  // The port from the helper's start line, once it is serving.
  std::optional<int> waitForPort(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the process has ended within the timeout.
  bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  int exitCode() const { return process_.exitCode(); }
  QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
  QString standardError();
  QString standardOutput();

 private:
  void collect();

  QProcess process_;
  QString stderr_;
  QString stdout_;
};

}  // namespace quorvel::test
