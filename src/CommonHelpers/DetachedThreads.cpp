#include "CommonHelpers/DetachedThreads.h"

#include "Logging/Logging.h"

#include <spdlog/logger.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace quorvel {

DetachedThreads::DetachedThreads() : state_(std::make_shared<State>()) {}

DetachedThreads::~DetachedThreads() = default;

void DetachedThreads::start(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  std::thread([state = state_, work = std::move(work)]() mutable {
    work();
    // What the work held goes before it stops counting: its destructors run in this thread too.
    work = nullptr;
    std::lock_guard lock(state->mutex);
    --state->running;
  }).detach();
}

std::size_t DetachedThreads::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

void DetachedThreads::leaveProcessIfAnyRuns(int status, spdlog::logger& log, std::string_view what) const {
  const auto count = running();
  if (count == 0) return;
  log.info("Quitting: the process leaves without waiting for {} {}", count, what);
  Logging::flushAll();
  // Not every stream: a thread reading a file holds that file's stream locked, maybe for good.
  std::fflush(stdout);
  std::quick_exit(status);
}

}  // namespace quorvel
