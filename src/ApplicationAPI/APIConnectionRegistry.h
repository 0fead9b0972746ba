#pragma once

#include "ApplicationAPI/APIConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel {

// Keeps every open connection alive (also while its request waits on the data source)
// until it ends, and lets the server close them all when it stops.
class APIConnectionRegistry {
 public:
  std::uint64_t add(std::shared_ptr<APIConnection> connection) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_++;
    connections_.emplace(id, std::move(connection));
    return id;
  }

  // The released connection is destroyed by the caller's thread once unused.
  std::shared_ptr<APIConnection> remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(id);
    if (it == connections_.end()) return nullptr;
    auto connection = std::move(it->second);
    connections_.erase(it);
    return connection;
  }

  std::vector<std::shared_ptr<APIConnection>> snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<APIConnection>> out;
    for (const auto& [id, connection] : connections_) out.push_back(connection);
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

  std::map<std::uint64_t, std::shared_ptr<APIConnection>> takeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(connections_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::shared_ptr<APIConnection>> connections_;
};

}  // namespace quorvel
