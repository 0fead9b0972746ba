#pragma once

#include "Diagnostics/LogExportError.h"
#include "Diagnostics/LogInterval.h"
#include "Logging/LogRecord.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

namespace quorvel::Diagnostics {

// Where the entries of one process are read from.
struct LogSource {
  QString path;
  qint64 processId = 0;

  // This process's log file (empty path when file output is off).
  static LogSource current();
};

// The exported text of this process's entries of the log subsystem in the span (from every
// part of its log that is left, LogFolder), oldest first:
// one "<timestamp> <Level> [<category>] <message>\n" per entry.
tl::expected<QString, LogExportError> collectLogs(LogInterval interval);
tl::expected<QString, LogExportError> collectLogs(LogInterval interval, const LogSource& source,
                                                  const QDateTime& now);

// One exported line, with its line feed.
QString logLine(const LogRecord& record);

// "2025-3-07 2.05.09 PM": year, unpadded month, two-digit day, unpadded 12-hour clock,
// minutes and seconds with dots, AM/PM; in local time, independent of the locale.
QString logTimestamp(const QDateTime& time);

// "quorvel_2025-03-07-02.05.09.log" (12-hour clock, no day period), in local time.
QString logFileName();
QString logFileName(const QDateTime& now);

// "Quorvel " + logTimestamp(now) + ".log".
QString readableLogFileName();
QString readableLogFileName(const QDateTime& now);

// The user's private folder for exported logs (created with mode 0700 when written to):
// "<cache>/Log Exports". Never the shared temporary directory.
QString logExportDirectory();

// Writes the whole log to a new file (mode 0600) named logFileName() in the export folder,
// atomically, and returns its URL. Nothing is written when collecting fails.
tl::expected<QUrl, LogExportError> writeLogFile();
tl::expected<QUrl, LogExportError> writeLogFile(const LogSource& source, const QString& directory,
                                                const QDateTime& now);

// Writes the whole log to `url` (a local file), atomically; a new file gets mode 0600.
tl::expected<void, LogExportError> writeLogs(const QUrl& url);
tl::expected<void, LogExportError> writeLogs(const QUrl& url, const LogSource& source);

}  // namespace quorvel::Diagnostics
