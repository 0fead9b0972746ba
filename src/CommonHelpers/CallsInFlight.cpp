/*
 * Keeps a locked table with one cancel function for each running call, and lets shutdown close it,
 * run the cancels and wait for it to empty. An entry leaves when the last copy of its Registration
 * is released, and the release that empties the table wakes that wait. Adding and closing take the
 * same lock, so no call slips in after the cancels.
 */
#include "CommonHelpers/CallsInFlight.h"

#include <utility>

namespace quorvel {

CallsInFlight::CallsInFlight() : state_(std::make_shared<State>()) {}

CallsInFlight::~CallsInFlight() = default;

CallsInFlight::Registration::~Registration() {
  std::lock_guard lock(state_->mutex);
  state_->calls.erase(id_);
  if (state_->calls.empty()) state_->finished.notify_all();
}

std::shared_ptr<CallsInFlight::Registration> CallsInFlight::add(std::function<void()> cancel) {
  std::lock_guard lock(state_->mutex);
  if (state_->closed) return nullptr;
  const auto id = state_->nextID++;
  state_->calls.emplace(id, std::move(cancel));
  return std::shared_ptr<Registration>(new Registration(state_, id));
}

CallsInFlight::Outcome CallsInFlight::cancelAndAwait(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  Outcome outcome;
  outcome.cancelled = state_->calls.size();
  // Each cancel runs once: taken out before it runs, while the call it names cannot finish.
  for (auto& [id, cancel] : state_->calls) {
    // A cancel that released the last Registration here would lock the held mutex again.
    if (auto run = std::exchange(cancel, nullptr)) run();
  }
  // The wait gives up the mutex, so registrations can erase their entries meanwhile.
  state_->finished.wait_for(lock, bound, [this] { return state_->calls.empty(); });
  outcome.stillRunning = state_->calls.size();
  return outcome;
}

bool CallsInFlight::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

std::size_t CallsInFlight::count() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls.size();
}

}  // namespace quorvel
