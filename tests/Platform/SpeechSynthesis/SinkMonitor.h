#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <string>
#include <thread>

namespace quorvel::test {

// Listens to a sink's monitor on the test sound server until it hears something louder
// than silence.
class SinkMonitor {
 public:
  explicit SinkMonitor(const std::string& sink);
  ~SinkMonitor();
  SinkMonitor(const SinkMonitor&) = delete;
  SinkMonitor& operator=(const SinkMonitor&) = delete;

  // Empty once listening; else why it could not.
  const std::string& error() const { return error_; }
  bool heard() const { return heard_; }

 private:
  pa_simple* stream_ = nullptr;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  std::thread thread_;
};

}  // namespace quorvel::test
