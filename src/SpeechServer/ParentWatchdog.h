#pragma once

#include <spdlog/logger.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace quorvel {

// Ends the server when the process that started the helper is gone: checks
// at once and then every period; when the parent has no process group any
// more, closes the server. Runs on its own thread until the server is no
// longer active or the watchdog is destroyed.
class ParentWatchdog {
 public:
  struct Server {
    std::function<bool()> isActive;
    std::function<void()> close;
  };

  ParentWatchdog(pid_t parent, Server server, std::shared_ptr<spdlog::logger> log,
                 std::chrono::milliseconds period = std::chrono::seconds(1));
  ~ParentWatchdog();  // cancels and joins
  ParentWatchdog(const ParentWatchdog&) = delete;
  ParentWatchdog& operator=(const ParentWatchdog&) = delete;

  // True when `pid` names no living process (getpgid fails).
  static bool processHasEnded(pid_t pid);

 private:
  void watch(std::stop_token stop);

  const pid_t parent_;
  const Server server_;
  const std::shared_ptr<spdlog::logger> log_;
  const std::chrono::milliseconds period_;
  std::jthread thread_;
};

}  // namespace quorvel
