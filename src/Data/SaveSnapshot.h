#pragma once

#include "Data/PersistedState.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace quorvel {

// The latest state the main thread asked to store, and how far saves have stored it, so
// that another thread can write what is not stored yet when the main thread cannot get to
// it (a quit that must not wait on it). Every member is safe from any thread.
class SaveSnapshot {
 public:
  // The state after change number `change`.
  void publish(PersistedState state, std::uint64_t change);
  // Every change up to `change` is stored.
  void markSaved(std::uint64_t change);
  // The latest published state when a later change than any stored was published.
  std::optional<PersistedState> unsaved() const;

 private:
  mutable std::mutex mutex_;
  std::optional<PersistedState> state_;
  std::uint64_t published_ = 0;
  std::uint64_t saved_ = 0;
};

}  // namespace quorvel
