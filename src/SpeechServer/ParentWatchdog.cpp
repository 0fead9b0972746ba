/*
 * Polls the parent from its own thread and reaches the server only through the isActive and close
 * callbacks.
 */
#include "SpeechServer/ParentWatchdog.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace quorvel {

ParentWatchdog::ParentWatchdog(pid_t parent, Server server, std::shared_ptr<spdlog::logger> log,
                               std::chrono::milliseconds period)
    : parent_(parent), server_(std::move(server)), log_(std::move(log)), period_(period) {
  thread_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

ParentWatchdog::~ParentWatchdog() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool ParentWatchdog::processHasEnded(pid_t pid) { return ::getpgid(pid) < 1; }

void ParentWatchdog::watch(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    if (!server_.isActive()) return;
    if (processHasEnded(parent_)) {
      log_->debug("Parent process has ended -- will close server communication channel");
      server_.close();
      // Skips the wait so the next pass sees isActive() false and returns; a close that left it
      // true would make this loop spin.
      continue;
    }
    // wait_for measures on the steady clock; a stop request wakes it at once.
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up cannot shorten the period.
    wake.wait_for(lock, stop, period_, [] { return false; });
  }
}

}  // namespace quorvel
