#include "CommonHelpers/DetachedThreads.h"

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

}  // namespace quorvel
