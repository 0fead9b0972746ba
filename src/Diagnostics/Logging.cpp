#include "Diagnostics/Logging.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace quorvel {

namespace {

// Logger registry shared by every category; guarded by its own mutex.
struct Registry {
  std::mutex mutex;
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

}  // namespace

std::shared_ptr<spdlog::logger> Logging::logger(std::string_view category) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(category); it != r.loggers.end()) return it->second;
  std::vector<spdlog::sink_ptr> sinks{r.stderrSink};
  if (r.fileSink) sinks.push_back(r.fileSink);
  auto logger = std::make_shared<spdlog::logger>(std::string(category), sinks.begin(), sinks.end());
  logger->set_pattern(kPattern);
  logger->set_level(spdlog::level::debug);
  logger->flush_on(spdlog::level::info);
  r.loggers.emplace(std::string(category), logger);
  return logger;
}

void Logging::enableFileOutput(const std::string& filePath) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.fileSink) return;
  r.fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(filePath, false);
  r.fileSink->set_pattern(kPattern);
  r.filePath = filePath;
  for (auto& [name, logger] : r.loggers) {
    logger->sinks().push_back(r.fileSink);
    logger->set_pattern(kPattern);
  }
}

std::string Logging::logFilePath() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.filePath;
}

}  // namespace quorvel
