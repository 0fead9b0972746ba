/*
 * Helpers for waiting, child processes and temporary scripts in tests. The waits poll while
 * running the calling thread's Qt events, so queued calls and timers that a condition depends on
 * can proceed. Reading a child's first line builds on that wait, and starting the X server builds
 * on reading that line.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <cstdlib>

namespace quorvel::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!condition()) {
    // One last check counts a condition that became true during the final pause; even a zero
    // timeout tests it.
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Event processing returns at once when nothing is pending, so the pause keeps this loop from
    // using a full core.
    QThread::msleep(1);
  }
  return true;
}

void spinEventLoop(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  // What is already queued is delivered however late this thread runs on a loaded machine.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

bool writeScript(const QString& path, const QString& text) {
  QFile script(path);
  if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = text.toUtf8();
  if (script.write(bytes) != bytes.size()) return false;
  // Closing flushes the buffered text, and Linux refuses to execute a file that is still open for
  // writing.
  script.close();
  return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

std::string serviceEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

QString uniqueName(const QString& prefix) {
  // The Id128 form is plain hexadecimal without braces or dashes, so the 12 characters kept suit a
  // file name.
  return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString builtHelperProgram() { return QStringLiteral(QUORVEL_BIN_DIR "/Quorvel Helper (Input Processing)"); }

QString firstLineOfOutput(QProcess& process) {
  QByteArray output;
  waitUntil(
      [&] {
        process.waitForReadyRead(100);
        // A line may arrive in pieces, so output is accumulated across polls.
        output += process.readAllStandardOutput();
        return output.contains('\n') || process.state() == QProcess::NotRunning;
      },
      std::chrono::seconds(30));
  // Without a newline the index is -1 and the result is empty: an unfinished line is dropped.
  return QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
}

void endChildProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    // The second wait lets QProcess notice the exit after the kill.
    process.waitForFinished(10000);
  }
}

QString startXvfb(QProcess& server, const QStringList& extraArguments) {
  // Xvfb picks a free display itself and prints its number.
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp")} +
                                           extraArguments);
  // Output "7" becomes ":7". Standard error is kept separate so that server messages cannot be
  // taken for the number.
  const QString number = firstLineOfOutput(server);
  return number.isEmpty() ? QString() : QLatin1Char(':') + number;
}

}  // namespace quorvel::test
