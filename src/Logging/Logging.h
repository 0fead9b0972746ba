#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// The fixed log subsystem every logger of both programs carries.
inline constexpr std::string_view kLogSubsystem = "com.quorvel.quorvel";

// One spdlog logger per category ("App", "Data Controller", "Speech Client 24423", ...),
// all writing to stderr and, once file output is on, to the process's log file
// (one LogRecord line per entry; the log export reads it back), through one
// LogSanitizingSink: whatever a message holds, it is one bounded line.
// Levels: trace/debug, info, warn (exported as "Notice"), error, critical ("Fault").
// Debug entries go to stderr and to the file only when asked (QUORVEL_LOG_DEBUG): a
// transcribing channel's debug lines alone came to about 100 MB a day.
class Logging {
 public:
  // The logger of a category, made on first use. Thread-safe.
  static std::shared_ptr<spdlog::logger> logger(std::string_view category);

  // Turns file output on with this process's own file in the user's data directory
  // ("<data>/Logs/quorvel-<yyyyMMdd-HHmmss>-<pid>.jsonl", directory mode 0700, file 0600)
  // and tidies the folder (LogFolder: two weeks, a size limit, oldest first). The application calls it once at
  // start-up, after it has set its organisation and application names; the helper program
  // does not. Returns the file's path, or empty (with a warning on stderr) when it cannot.
  // The file keeps debug entries when QUORVEL_LOG_DEBUG is set to anything but "0".
  static std::string startFileOutput();

  // Whether the file keeps debug entries (off unless asked); applies to what is logged next.
  static void setFileKeepsDebug(bool keeps);

  // Adds the file sink at `filePath` for every existing and future logger. Only the first
  // successful call counts. False when the file cannot be opened.
  static bool enableFileOutput(const std::string& filePath);

  // The file the loggers write to, or empty when file output is off.
  static std::string logFilePath();

  // Writes out whatever the loggers still buffer, so a reader of the file sees every entry.
  static void flushAll();
};

}  // namespace quorvel
