#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>

namespace quorvel {

// Appends every entry to the process's log file as one LogRecord line, tagged with the
// log subsystem and this process's id, so the log export can read it back.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Opens (creates with mode 0600 when absent) the file for appending. Throws spdlog_ex when
  // it cannot be opened; Logging catches it.
  explicit LogFileSink(const std::string& path);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  spdlog::details::file_helper file_;
  long long processId_;
};

}  // namespace quorvel
