#pragma once
// What a bench reads of another process it started: CPU time, resident memory, open descriptors, threads.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

#include <time.h>
#include <unistd.h>

namespace quorvel::bench {

// The CPU time of the whole process (every thread, ended ones too), in seconds; nothing once
// it is gone. Read from its CPU clock to the nanosecond: /proc/<pid>/stat counts in 10 ms
// ticks, too coarse for a few microseconds per message.
inline std::optional<double> cpuSeconds(qint64 pid) {
  clockid_t clock{};
  timespec spent{};
  if (::clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 || ::clock_gettime(clock, &spent) != 0) {
    return std::nullopt;
  }
  return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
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
