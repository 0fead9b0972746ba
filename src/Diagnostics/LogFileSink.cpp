/*
 * Turns each spdlog message into one JSON line and appends it to the process's log file. The base
 * sink holds its mutex while it calls the two overrides, so they need no lock of their own.
 */
#include "Diagnostics/LogFileSink.h"

#include "Diagnostics/LogLevel.h"
#include "Diagnostics/LogRecord.h"
#include "Diagnostics/Logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace quorvel {

// The id is taken once, so a forked child would go on writing its parent's id.
LogFileSink::LogFileSink(const std::string& path) : processId_(::getpid()) {
  // Create the file private to the user before spdlog opens it with the default mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A failure here is passed over because the open below meets it too and throws; its false
  // argument appends instead of truncating.
  if (fd >= 0) ::close(fd);
  file_.open(path, false);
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
  // The record is built from the raw payload, so a pattern set on the logger does not change the
  // file.
  std::string line = record.toJsonLine();
  line.push_back('\n');
  spdlog::memory_buf_t buffer;
  buffer.append(line.data(), line.data() + line.size());
  file_.write(buffer);
}

void LogFileSink::flush_() {
  file_.flush();
}

}  // namespace quorvel
