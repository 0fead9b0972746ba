#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// The fixed log subsystem every logger of both programs carries.
inline constexpr std::string_view kLogSubsystem = "com.quorvel.quorvel";

// One spdlog logger per category ("App", "Data Controller", "Speech Client 24423", ...),
// all writing to stderr and, once enableFileOutput() ran, to the process's log file.
class Logging {
 public:
  // The logger of a category, made on first use. Thread-safe.
  static std::shared_ptr<spdlog::logger> logger(std::string_view category);

  // Adds the file sink for every existing and future logger. The application
  // calls it once at start-up; the helper program does not.
  static void enableFileOutput(const std::string& filePath);

  // The file the loggers write to, or empty when file output is off.
  static std::string logFilePath();
};

}  // namespace quorvel
