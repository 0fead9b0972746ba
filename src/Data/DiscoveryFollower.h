#pragma once

#include "Data/RemoteMachineDirectory.h"
#include "Model/DiscoveredService.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

// Follows discovery's lists of sharing machines while started: hands each list to `handle`
// and reads the next only once its handling has finished, so one list is handled at a time.
// Main thread only.
class DiscoveryFollower {
 public:
  // `handle` gets a list and what to call once it is done with it.
  using Handle = std::function<void(const QList<DiscoveredService>&, std::function<void()> done)>;

  // Lists are taken in on the main thread while `context` lives. Without a directory a started
  // follower stays started and hears nothing.
  DiscoveryFollower(QObject* context, RemoteMachineDirectory* directory, Handle handle);

  // Subscribes anew, dropping a previous subscription and any list still being handled.
  void start();
  // Drops the subscription; a list still being handled finishes, and no next one is read.
  void stop();
  // Whether started and not stopped since (also when the subscription itself has ended).
  bool isFollowing() const { return following_; }

 private:
  void awaitNext(std::uint64_t generation);

  QObject* context_;
  RemoteMachineDirectory* directory_;
  Handle handle_;
  bool following_ = false;
  std::uint64_t generation_ = 0;
  std::unique_ptr<DiscoveredServicesSubscription> subscription_;
};

}  // namespace quorvel
