/*
 * Turns one process's JSON log records into readable text and writes it to a file. collectLogs()
 * reads and filters; both writers call it for the whole time span and go on only if it succeeds,
 * so a failed read creates neither folder nor file. The overloads that pick the current log source
 * themselves flush the loggers first, so that buffered entries reach the files; callers that pass
 * a source must see to that themselves. The first failure ends the chain and is returned as a
 * LogExportError.
 */
#include "Diagnostics/LogExport.h"

#include "Logging/LogFolder.h"
#include "Logging/LogLevel.h"
#include "Logging/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace quorvel::Diagnostics {

namespace {

QString twoDigits(int value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Hour 0 gives 12, 12 stays 12 and 13 gives 1.
int hour12(int hour) {
  const int h = hour % 12;
  return h == 0 ? 12 : h;
}

LogExportError writeError(const QString& detail) {
  return LogExportError{LogExportError::Kind::writeFailed, detail};
}

// Atomic write: a side file replaces the target only once it is complete.
tl::expected<void, LogExportError> writeText(const QString& path, const QString& text, bool privateFile) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return tl::unexpected(writeError(file.errorString()));
  // The mode is narrowed to owner read and write before any text is written, so the contents are
  // at no time on disk with wider permissions.
  if (privateFile && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
    file.cancelWriting();
    return tl::unexpected(writeError(QString::fromLocal8Bit(std::strerror(errno))));
  }
  const QByteArray bytes = text.toUtf8();
  // A short write returns before commit(), and QSaveFile then discards the side file, leaving an
  // existing target as it was.
  if (file.write(bytes) != bytes.size() || !file.commit())
    return tl::unexpected(writeError(file.errorString()));
  return {};
}

// Makes `directory` (its parents as usual, itself 0700) and checks that it is a real
// directory owned by this user before anything is written into it.
tl::expected<void, LogExportError> makePrivateDirectory(const QString& directory) {
  auto failure = [](const QString& detail) {
    return tl::unexpected(LogExportError{LogExportError::Kind::noExportFolder, detail});
  };
  const QString parent = QFileInfo(directory).absolutePath();
  if (!QDir().mkpath(parent)) return failure(parent);
  const QByteArray native = QFile::encodeName(directory);
  // A folder that already exists is fine here, but EEXIST also comes back for a file or a link of
  // that name, which is why the next check follows.
  if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
    return failure(QString::fromLocal8Bit(std::strerror(errno)));
  struct stat info {};
  // lstat() does not follow links, so a symbolic link to a folder is refused even if its target
  // belongs to this user.
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return failure(QStringLiteral("%1 is not a folder of this user").arg(directory));
  // Reached only for a folder this user owns; one left from before with, say, mode 0755 is brought
  // back to 0700.
  if ((info.st_mode & 07777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
    return failure(QString::fromLocal8Bit(std::strerror(errno)));
  return {};
}

}  // namespace

LogSource LogSource::current() {
  return LogSource{QString::fromStdString(Logging::logFilePath()), static_cast<qint64>(::getpid())};
}

// Uses local time and pads day, minute and second but not month or hour: seven minutes and nine
// seconds past midnight on 5 March 2024 gives "2024-3-05 12.07.09 AM".
QString logTimestamp(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  const QDate date = local.date();
  const QTime clock = local.time();
  return QString::number(date.year()) + QLatin1Char('-') + QString::number(date.month()) + QLatin1Char('-') +
         twoDigits(date.day()) + QLatin1Char(' ') + QString::number(hour12(clock.hour())) + QLatin1Char('.') +
         twoDigits(clock.minute()) + QLatin1Char('.') + twoDigits(clock.second()) + QLatin1Char(' ') +
         (clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString logLine(const LogRecord& record) {
  return logTimestamp(QDateTime::fromMSecsSinceEpoch(record.timeMs)) + QLatin1Char(' ') +
         logLevelText(record.level) + QStringLiteral(" [") + QString::fromStdString(record.category) +
         QStringLiteral("] ") + QString::fromStdString(record.message) + QLatin1Char('\n');
}

tl::expected<QString, LogExportError> collectLogs(LogInterval interval) {
  Logging::flushAll();
  return collectLogs(interval, LogSource::current(), QDateTime::currentDateTime());
}

tl::expected<QString, LogExportError> collectLogs(LogInterval interval, const LogSource& source,
                                                  const QDateTime& now) {
  if (source.path.isEmpty()) return tl::unexpected(LogExportError{LogExportError::Kind::noLogFile, {}});
  QStringList files = LogFolder::filesOf(source.path);
  // The file being written is read even if the folder listing lacks it; it then comes last.
  if (!files.contains(source.path)) files.append(source.path);

  const std::optional<QDateTime> start = startDate(interval, now);
  // Without a start date the limit is the smallest possible number, so no record is too old.
  const qint64 startMs = start ? start->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  QString text;
  for (const QString& path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      // An older part may have been tidied away meanwhile; the file being written must be there.
      if (path != source.path) continue;
      return tl::unexpected(LogExportError{LogExportError::Kind::logUnreadable, file.errorString()});
    }
    while (!file.atEnd()) {
      const QByteArray line = file.readLine();
      // An empty result with an error set is a failed read. It fails the whole export, even in an
      // older part, rather than returning text with a silent gap.
      if (line.isEmpty() && file.error() != QFileDevice::NoError)
        return tl::unexpected(LogExportError{LogExportError::Kind::logUnreadable, file.errorString()});
      const auto record = LogRecord::fromJsonLine(std::string_view(line.constData(), line.size()));
      // Lines that do not parse are skipped, as are records of other processes or subsystems, so
      // the files may hold more than one run. If nothing matches, the result is an empty text, not
      // an error.
      if (!record || record->processId != source.processId || record->subsystem != kLogSubsystem) continue;
      if (record->timeMs < startMs) continue;
      text += logLine(*record);
    }
  }
  return text;
}

QString logFileName() { return logFileName(QDateTime::currentDateTime()); }

// Every field is zero-padded, so names sort by time: 15:07:09 on 5 March 2024 gives
// "quorvel_2024-03-05-15.07.09.log".
QString logFileName(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  const QDate date = local.date();
  const QTime clock = local.time();
  return QStringLiteral("quorvel_%1-%2-%3-%4.%5.%6.log")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      // 24-hour time: without an AM/PM mark a 12-hour time is ambiguous.
      .arg(twoDigits(date.month()), twoDigits(date.day()), twoDigits(clock.hour()),
           twoDigits(clock.minute()), twoDigits(clock.second()));
}

QString readableLogFileName() { return readableLogFileName(QDateTime::currentDateTime()); }

QString readableLogFileName(const QDateTime& now) {
  return QStringLiteral("Quorvel ") + logTimestamp(now) + QStringLiteral(".log");
}

QString logExportDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Log Exports");
}

tl::expected<QUrl, LogExportError> writeLogFile() {
  Logging::flushAll();
  return writeLogFile(LogSource::current(), logExportDirectory(), QDateTime::currentDateTime());
}

tl::expected<QUrl, LogExportError> writeLogFile(const LogSource& source, const QString& directory,
                                                const QDateTime& now) {
  // The name is exact to the second, so a second export to the same folder within that second
  // replaces the first.
  const QString path = directory + QLatin1Char('/') + logFileName(now);
  return collectLogs(LogInterval::allTime, source, now)
      .and_then([&](const QString& text) {
        // The folder is checked on each export, right before the file is written into it.
        return makePrivateDirectory(directory).and_then([&] { return writeText(path, text, true); });
      })
      .map([&] { return QUrl::fromLocalFile(path); });
}

tl::expected<void, LogExportError> writeLogs(const QUrl& url) {
  Logging::flushAll();
  return writeLogs(url, LogSource::current());
}

tl::expected<void, LogExportError> writeLogs(const QUrl& url, const LogSource& source) {
  if (!url.isLocalFile()) return tl::unexpected(writeError(QStringLiteral("Not a local file: %1").arg(url.toString())));
  const QString path = url.toLocalFile();
  return collectLogs(LogInterval::allTime, source, QDateTime::currentDateTime()).and_then([&](const QString& text) {
    // Only a new file is restricted to its owner; for one that already exists, no narrower mode is
    // requested.
    return writeText(path, text, !QFileInfo::exists(path));
  });
}

}  // namespace quorvel::Diagnostics
