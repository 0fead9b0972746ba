/*
 * Starts the helper as a child process and gathers its output for tests to search. The waiting and
 * output methods all go through one collecting step that appends to two strings, so text read
 * while waiting for the port is still there for later checks.
 */
#include "HelperProcess.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

namespace quorvel::test {

QString HelperProcess::programPath() { return builtHelperProgram(); }

HelperProcess::HelperProcess(const QStringList& arguments) {
  process_.setProgram(programPath());
  process_.setArguments(arguments);
  // Tests read its debug lines (the shutdown's steps) from its error output.
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QUORVEL_LOG_DEBUG"), QStringLiteral("1"));
  process_.setProcessEnvironment(environment);
  process_.start();
  process_.waitForStarted();
}

HelperProcess::~HelperProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    // Waits for the end after the kill, so the QProcess member is not destroyed while its child
    // still runs.
    process_.waitForFinished();
  }
}

void HelperProcess::collect() {
  // QProcess hands over each byte only once, so new output is appended; assigning would lose
  // earlier lines.
  stderr_ += QString::fromUtf8(process_.readAllStandardError());
  stdout_ += QString::fromUtf8(process_.readAllStandardOutput());
}

std::optional<int> HelperProcess::waitForPort(std::chrono::milliseconds timeout) {
  static const QRegularExpression started(QStringLiteral("Server started on port: (\\d+)"));
  std::optional<int> port;
  waitUntil(
      [&] {
        collect();
        if (auto match = started.match(stderr_); match.hasMatch()) port = match.captured(1).toInt();
        // Gives up as soon as the process has ended, so a helper that fails at startup does not
        // cost the whole timeout.
        return port.has_value() || process_.state() == QProcess::NotRunning;
      },
      timeout);
  return port;
}

bool HelperProcess::waitForExit(std::chrono::milliseconds timeout) {
  // The state is checked first because waitForFinished returns false for a process that has
  // already ended.
  const bool ended = process_.state() == QProcess::NotRunning ||
                     process_.waitForFinished(static_cast<int>(timeout.count()));
  collect();
  return ended;
}

QString HelperProcess::standardError() {
  collect();
  return stderr_;
}

QString HelperProcess::standardOutput() {
  collect();
  return stdout_;
}

}  // namespace quorvel::test
