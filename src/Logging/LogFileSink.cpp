/*
 * Writes log entries as JSON lines and starts a new file when the current one is full. Opening
 * takes the byte count from the file's size and each write adds to it, so the limit also holds for
 * a file that already had content. The base sink holds its mutex around writing and flushing,
 * which is why the counters have no lock of their own.
 */
#include "Logging/LogFileSink.h"

#include "Logging/LogLevel.h"
#include "Logging/LogRecord.h"
#include "Logging/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace quorvel {

LogFileSink::LogFileSink(const std::string& path) : LogFileSink(path, Limits{}) {}

LogFileSink::LogFileSink(const std::string& path, Limits limits)
    : path_(path), limits_(limits), processId_(::getpid()) {
  open();
}

void LogFileSink::open() {
  // Create the file private to the user before spdlog opens it with the default mode.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  // False appends instead of truncating. A path that cannot be opened surfaces here as spdlog_ex.
  file_.open(path_, false);
  written_ = static_cast<qint64>(file_.size());
}

void LogFileSink::startNextPart() {
  // Closed before the rename, since an open stream would follow the file to its new name.
  file_.close();
  const QString current = QString::fromStdString(path_);
  QFile::rename(current, LogFolder::partPath(current, ++parts_));
  open();
  LogFolder::tidy(QFileInfo(current).absolutePath(), current, limits_.folder);
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  LogRecord record;
  record.timeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count();
  record.processId = processId_;
  record.subsystem = std::string(kLogSubsystem);
  record.category.assign(msg.logger_name.data(), msg.logger_name.size());
  record.level = static_cast<int>(logLevel(msg.level));
  record.message.assign(msg.payload.data(), msg.payload.size());
  std::string line = record.toJsonLine();
  line.push_back('\n');
  // With a limit of 100 and 90 bytes written, a 20-byte line starts a new part. An empty file
  // takes even a line over the limit, so no empty part is ever made.
  if (written_ > 0 && written_ + static_cast<qint64>(line.size()) > limits_.part) startNextPart();
  spdlog::memory_buf_t buffer;
  buffer.append(line.data(), line.data() + line.size());
  file_.write(buffer);
  written_ += static_cast<qint64>(line.size());
}

void LogFileSink::flush_() {
  file_.flush();
}

}  // namespace quorvel
