/*
 * Keeps the last published state and two change numbers under one mutex; comparing the numbers
 * tells whether anything is left to store.
 */
#include "Data/SaveSnapshot.h"

#include <algorithm>

namespace quorvel {

void SaveSnapshot::publish(PersistedState state, std::uint64_t change) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  published_ = std::max(published_, change);
}

void SaveSnapshot::markSaved(std::uint64_t change) {
  std::lock_guard lock(mutex_);
  // A lower number reported late changes nothing: after 7, markSaved(5) leaves 7.
  saved_ = std::max(saved_, change);
}

std::optional<PersistedState> SaveSnapshot::unsaved() const {
  std::lock_guard lock(mutex_);
  if (!state_ || published_ <= saved_) return std::nullopt;
  return state_;
}

}  // namespace quorvel
