/*
 * Hands out one logger per category and routes them all through a single shared sink to stderr
 * and, once enabled, a log file. Loggers let debug entries through, and the level of each attached
 * sink decides what is written. The registry's mutex guards the logger map and the file settings.
 * It is not recursive, so code that holds it must not call another Logging method.
 */
#include "Logging/Logging.h"

#include "Logging/LogFileSink.h"
#include "Logging/LogFolder.h"
#include "Logging/LogSanitizingSink.h"
#include "Logging/StderrLogLine.h"

#include <QDateTime>
#include <QDir>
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

// Logger registry shared by every category; guarded by its own mutex. Every logger writes
// through the one sanitizing sink, which holds stderr and, once on, the file.
// Debug entries are asked for with QUORVEL_LOG_DEBUG set to anything but "0".
bool debugAsked() {
  // Unset and empty both count as not asked.
  const QByteArray debug = qgetenv("QUORVEL_LOG_DEBUG");
  return !debug.isEmpty() && debug != "0";
}

spdlog::level::level_enum levelFor(bool keepsDebug) {
  return keepsDebug ? spdlog::level::debug : spdlog::level::info;
}

// The shared state behind the Logging methods. safeSink is built by its member initialiser before
// the constructor body runs, so stderr can be attached there.
struct Registry {
  Registry() {
    auto stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    stderrSink->set_pattern(StderrLogLine::kPattern);
    // Like the file: a few busy channels' debug lines came to about 100 MB a day.
    stderrSink->set_level(levelFor(debugAsked()));
    safeSink->add_sink(std::move(stderrSink));
  }
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::shared_ptr<LogSanitizingSink> safeSink = std::make_shared<LogSanitizingSink>();
  spdlog::sink_ptr fileSink;
  std::string filePath;
  bool fileKeepsDebug = false;
};

Registry& registry() {
  // Built on the first call, which C++ makes safe between threads, so logging works even during
  // static initialisation.
  static Registry instance;
  return instance;
}

}  // namespace

std::shared_ptr<spdlog::logger> Logging::logger(std::string_view category) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(category); it != r.loggers.end()) return it->second;
  // Loggers hold the shared sink, not the real ones, so those created before the file is enabled
  // write to it as well.
  auto logger = std::make_shared<spdlog::logger>(std::string(category), r.safeSink);
  logger->set_level(spdlog::level::debug);
  // Info and above are flushed at once; debug entries may wait in the buffer for the next flush.
  logger->flush_on(spdlog::level::info);
  r.loggers.emplace(std::string(category), logger);
  return logger;
}

std::string Logging::startFileOutput() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  const QString directory = base + QStringLiteral("/Logs");
  // The empty check comes first, or "/Logs" would be created at the root. The folder is then
  // limited to its owner.
  if (base.isEmpty() || !QDir().mkpath(directory) ||
      !QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    logger("Logging")->warn("No log directory at {}; logging to stderr only", directory.toStdString());
    return {};
  }
  const QString file = QStringLiteral("%1/quorvel-%2-%3.jsonl")
                           .arg(directory,
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                           .arg(::getpid());
  // Set before the file is enabled, so the new sink starts at the right level.
  setFileKeepsDebug(debugAsked());
  if (!enableFileOutput(file.toStdString())) {
    logger("Logging")->warn("Cannot open the log file {}; logging to stderr only", file.toStdString());
    return {};
  }
  LogFolder::tidy(directory, file);
  // Asks for the path in use, since an earlier call may already have enabled another file.
  return logFilePath();
}

bool Logging::enableFileOutput(const std::string& filePath) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // The first file stays for the life of the process; a later call succeeds without switching to
  // its path.
  if (r.fileSink) return true;
  try {
    r.fileSink = std::make_shared<LogFileSink>(filePath);
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  // The level is set before the sink is attached, because other threads may be logging through
  // safeSink without holding this mutex.
  r.fileSink->set_level(levelFor(r.fileKeepsDebug));
  r.filePath = filePath;
  r.safeSink->add_sink(r.fileSink);
  return true;
}

void Logging::setFileKeepsDebug(bool keeps) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Remembered even without a file, so the choice can be made before or after enabling it.
  r.fileKeepsDebug = keeps;
  if (r.fileSink) r.fileSink->set_level(levelFor(keeps));
}

std::string Logging::logFilePath() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Returns a copy made under the lock, empty until a file is enabled.
  return r.filePath;
}

void Logging::flushAll() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Flushing a logger flushes the shared sink and so also debug entries still buffered for the
  // file.
  for (auto& [name, logger] : r.loggers) logger->flush();
}

}  // namespace quorvel
