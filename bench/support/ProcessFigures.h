#pragma once
// What a bench reads of another process it started: CPU time, resident memory, open descriptors, threads.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

#include <unistd.h>

namespace quorvel::bench {

// utime + stime of the process, in seconds; nothing once it is gone.
inline std::optional<double> cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // Fields after the command name (which may hold spaces) start at state, field 3.
  const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return std::nullopt;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// VmRSS in MB; negative once the process is gone.
inline double residentMB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return -1;
}

inline int openDescriptors(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

inline int threadCount(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size());
}

}  // namespace quorvel::bench
