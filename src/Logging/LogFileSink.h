#pragma once

#include "Logging/LogFolder.h"

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>

namespace quorvel {

// Appends every entry to the process's log file as one LogRecord line, tagged with the
// log subsystem and this process's id, so the log export can read it back. A full file
// becomes the log's next part and the folder is tidied (LogFolder).
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  struct Limits {
    qint64 part = LogFolder::kPartLimit;
    qint64 folder = LogFolder::kFolderLimit;
  };

  // Opens (creates with mode 0600 when absent) the file for appending. Throws spdlog_ex when
  // it cannot be opened; Logging catches it.
  explicit LogFileSink(const std::string& path);
  LogFileSink(const std::string& path, Limits limits);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  void open();
  void startNextPart();

  const std::string path_;
  const Limits limits_;
  spdlog::details::file_helper file_;
  long long processId_;
  qint64 written_ = 0;
  int parts_ = 0;
};

}  // namespace quorvel
