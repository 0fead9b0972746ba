/*
 * Runs the reading script to its end against one program and keeps its output as lines. The
 * queries search those lines afterwards and never go back to the program, so they show what held
 * while the script ran.
 */
#include "AccessibleRead.h"

#include <QProcess>

#include <algorithm>

namespace quorvel::test {

AccessibleRead::AccessibleRead(const AccessibleDesktop& desktop, qint64 pid, const QStringList& steps) {
  QProcess read;
  read.setProcessEnvironment(desktop.joined(QProcessEnvironment::systemEnvironment()));
  read.setProcessChannelMode(QProcess::MergedChannels);
  read.start(QStringLiteral("/usr/bin/python3"),
             QStringList{QStringLiteral(QUORVEL_SOURCE_DIR "/tests/App/SubscriptionInspectorRead.py"), QString::number(pid)} +
                 steps);
  // A hang detector only: each step of the script has bounds of its own.
  const bool finished = read.waitForFinished(300'000);
  if (!finished) {
    read.kill();
    read.waitForFinished(10000);
  }
  lines = QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // All three are needed: a script that was killed or crashed has no meaningful exit code, so 0
  // counts only after a normal end within the time.
  held = finished && read.exitStatus() == QProcess::NormalExit && read.exitCode() == 0;
}

QStringList AccessibleRead::linesStartingWith(const QString& prefix) const {
  QStringList found;
  for (const auto& line : lines) {
    if (line.startsWith(prefix)) found.append(line.mid(prefix.size()));
  }
  return found;
}

bool AccessibleRead::mentions(const QString& text) const {
  return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
}

}  // namespace quorvel::test
