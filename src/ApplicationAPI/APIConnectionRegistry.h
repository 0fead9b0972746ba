#pragma once

#include "ApplicationAPI/APIConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// Keeps every open connection alive (also while its request waits on the data source)
// until it ends, and lets the server close them all when it stops. Counts the connections
// of each remote address, so that no one client can take every place; a connection that has
// become a stream (events or WebSocket) counts apart, since one dashboard may hold many and
// must not lock the same machine's other tools out of requests.
class APIConnectionRegistry {
 public:
  // `peer`: the remote address; empty for a connection without one (not counted per address).
  std::uint64_t add(std::shared_ptr<APIConnection> connection, std::string peer = {}) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_++;
    if (!peer.empty()) ++perPeer_[peer];
    connections_.emplace(id, Entry{std::move(connection), std::move(peer), false});
    return id;
  }

  // Counts the connection as a stream from now on, unless its address holds `bound` streams
  // already (then nothing changes). False also for a connection no longer registered.
  bool becomeStream(std::uint64_t id, std::size_t bound) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(id);
    if (it == connections_.end()) return false;
    Entry& entry = it->second;
    if (entry.isStream || entry.peer.empty()) {
      entry.isStream = true;
      return true;
    }
    auto& streams = perPeerStreams_[entry.peer];
    if (streams >= bound) {
      if (streams == 0) perPeerStreams_.erase(entry.peer);
      return false;
    }
    ++streams;
    forget(perPeer_, entry.peer);
    entry.isStream = true;
    return true;
  }

  // The same place held by another object (a connection upgraded to a WebSocket session).
  void replace(std::uint64_t id, std::shared_ptr<APIConnection> connection) {
    std::lock_guard lock(mutex_);
    if (auto it = connections_.find(id); it != connections_.end()) it->second.connection = std::move(connection);
  }

  // The released connection is destroyed by the caller's thread once unused.
  std::shared_ptr<APIConnection> remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(id);
    if (it == connections_.end()) return nullptr;
    auto connection = std::move(it->second.connection);
    forget(it->second.isStream ? perPeerStreams_ : perPeer_, it->second.peer);
    connections_.erase(it);
    return connection;
  }

  std::vector<std::shared_ptr<APIConnection>> snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<APIConnection>> out;
    for (const auto& [id, entry] : connections_) out.push_back(entry.connection);
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

  // Open connections from one remote address that are not streams.
  std::size_t countFrom(const std::string& peer) const {
    std::lock_guard lock(mutex_);
    const auto it = perPeer_.find(peer);
    return it == perPeer_.end() ? 0 : it->second;
  }

  std::size_t streamsFrom(const std::string& peer) const {
    std::lock_guard lock(mutex_);
    const auto it = perPeerStreams_.find(peer);
    return it == perPeerStreams_.end() ? 0 : it->second;
  }

  std::vector<std::shared_ptr<APIConnection>> takeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<APIConnection>> out;
    for (auto& [id, entry] : connections_) out.push_back(std::move(entry.connection));
    connections_.clear();
    perPeer_.clear();
    perPeerStreams_.clear();
    return out;
  }

 private:
  struct Entry {
    std::shared_ptr<APIConnection> connection;
    std::string peer;
    bool isStream;
  };

  static void forget(std::map<std::string, std::size_t>& counts, const std::string& peer) {
    if (peer.empty()) return;
    auto it = counts.find(peer);
    if (it != counts.end() && --it->second == 0) counts.erase(it);
  }

  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Entry> connections_;
  std::map<std::string, std::size_t> perPeer_;
  std::map<std::string, std::size_t> perPeerStreams_;
};

}  // namespace quorvel
