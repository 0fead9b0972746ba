/*
 * Hands out one logger per category from a registry that lives as long as the process, and
 * attaches a shared file sink once file output starts. Start-up creates the log folder, opens a
 * file for this process and then deletes old ones; if the folder or file fails, logging goes on to
 * stderr. The registry mutex is not recursive, so code that holds it must not call back into these
 * methods.
 */
#include "Diagnostics/Logging.h"

#include "Diagnostics/LogFileSink.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <map>
#include <mutex>

namespace quorvel {

namespace {

// Logger registry shared by every category; guarded by its own mutex.
struct Registry {
  std::mutex mutex;
  // The transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::sink_ptr stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  spdlog::sink_ptr fileSink;
  std::string filePath;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %l [%n] %v";
constexpr qint64 kProcessLogRetentionDays = 14;

// Age is the last modification, not the date in the name, so a log that another process wrote to
// yesterday stays even if it was begun 20 days ago.
void removeOldProcessLogs(const QString& directory, const QString& ownFile) {
  const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-kProcessLogRetentionDays);
  QDirIterator it(directory, {QStringLiteral("quorvel-*.jsonl")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path != ownFile && it.fileInfo().lastModified().toUTC() < cutoff) QFile::remove(path);
  }
}

}  // namespace

std::shared_ptr<spdlog::logger> Logging::logger(std::string_view category) {
  auto& r = registry();
  // Lookup and insertion share one lock, so two threads asking for a new category get the same
  // logger.
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(category); it != r.loggers.end()) return it->second;
  std::vector<spdlog::sink_ptr> sinks{r.stderrSink};
  if (r.fileSink) sinks.push_back(r.fileSink);
  auto logger = std::make_shared<spdlog::logger>(std::string(category), sinks.begin(), sinks.end());
  logger->set_pattern(kPattern);
  logger->set_level(spdlog::level::debug);
  // Debug entries may stay buffered until an entry of info or above, or flushAll(), pushes them
  // out.
  logger->flush_on(spdlog::level::info);
  r.loggers.emplace(std::string(category), logger);
  return logger;
}

std::string Logging::startFileOutput() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  const QString directory = base + QStringLiteral("/Logs");
  if (base.isEmpty() || !QDir().mkpath(directory) ||
      !QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    logger("Logging")->warn("No log directory at {}; logging to stderr only", directory.toStdString());
    return {};
  }
  // Gives names such as quorvel-20250307-140509-4242.jsonl, which the pattern in
  // removeOldProcessLogs must go on matching.
  const QString file = QStringLiteral("%1/quorvel-%2-%3.jsonl")
                           .arg(directory,
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                           .arg(::getpid());
  if (!enableFileOutput(file.toStdString())) {
    logger("Logging")->warn("Cannot open the log file {}; logging to stderr only", file.toStdString());
    return {};
  }
  // Runs only once this process has its own log open, so a failed start deletes nothing.
  removeOldProcessLogs(directory, file);
  return logFilePath();
}

bool Logging::enableFileOutput(const std::string& filePath) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A second call keeps the first file and still reports success, whatever path it is given.
  if (r.fileSink) return true;
  try {
    r.fileSink = std::make_shared<LogFileSink>(filePath);
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  // Set only after the sink has opened, so a non-empty path means that file output is on.
  r.filePath = filePath;
  // The registry lock does not stop threads that are already logging through these loggers, so
  // this belongs at start-up, before they run.
  for (auto& [name, logger] : r.loggers) logger->sinks().push_back(r.fileSink);
  return true;
}

std::string Logging::logFilePath() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.filePath;
}

void Logging::flushAll() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [name, logger] : r.loggers) logger->flush();
}

}  // namespace quorvel
