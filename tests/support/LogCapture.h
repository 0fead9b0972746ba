#pragma once

#include "Logging/LogSanitizingSink.h"
#include "Logging/Logging.h"

#include <spdlog/details/os.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

// Records every entry one log category writes while it lives, at every level, as
// "<level>|<message>" (the line's own end of line removed), made safe as every log sink gets
// it. Header-only: link the module that owns the category.
class LogCapture {
 public:
  explicit LogCapture(std::string_view category)
      : logger_(Logging::logger(category)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)),
        safe_(std::make_shared<LogSanitizingSink>()) {
    sink_->set_pattern("%l|%v");
    safe_->add_sink(sink_);
    previousLevel_ = logger_->level();
    logger_->set_level(spdlog::level::trace);
    logger_->sinks().push_back(safe_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), safe_), sinks.end());
    logger_->set_level(previousLevel_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> entries() const {
    constexpr std::string_view eol = spdlog::details::os::default_eol;
    auto lines = sink_->last_formatted();
    for (auto& line : lines) {
      if (line.ends_with(eol)) line.resize(line.size() - eol.size());
    }
    return lines;
  }
  // The entries whose text contains `text`.
  std::vector<std::string> entriesContaining(std::string_view text) const {
    std::vector<std::string> found;
    for (auto& entry : entries()) {
      if (entry.find(text) != std::string::npos) found.push_back(entry);
    }
    return found;
  }
  bool contains(std::string_view text) const {
    const auto all = entries();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& entry) { return entry.find(text) != std::string::npos; });
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<LogSanitizingSink> safe_;
  spdlog::level::level_enum previousLevel_;
};

}  // namespace quorvel::test
