#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace spdlog {
class logger;
}

namespace quorvel {

// Threads that are never joined, each counted until it has finished, so that the end of the
// process can tell whether one still runs (and must then not run the exit-time destructors
// under it). Thread-safe; a thread may outlive the tracker.
class DetachedThreads {
 public:
  DetachedThreads();
  ~DetachedThreads();
  DetachedThreads(const DetachedThreads&) = delete;
  DetachedThreads& operator=(const DetachedThreads&) = delete;

  // Runs `work` on a thread of its own, never joined. It counts as running until `work` has
  // returned and everything it held is destroyed.
  void start(std::function<void()> work);

  std::size_t running() const;

  // At the very end of the process, once everything it made is gone: with one of these threads
  // still running, the exit-time destructors (and the libraries unloading) would go under it,
  // so the process leaves at once with `status`, saying so on `log` ("without waiting for
  // <count> <what>") and writing its logs out first. With none running it returns.
  void leaveProcessIfAnyRuns(int status, spdlog::logger& log, std::string_view what) const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::size_t running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
