#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::bench {

// A sharing publisher on 127.0.0.1 in a runtime of its own, as another machine would run it.
// Starts in the constructor (port() is -1 when it could not) and stops in the destructor.
class LoopbackPublisher {
 public:
  LoopbackPublisher(std::vector<TranscriptBroadcastServer::BroadcastChannel> channels,
                    std::vector<TranscriptBroadcastServer::BroadcastGroup> groups = {});
  ~LoopbackPublisher();
  LoopbackPublisher(const LoopbackPublisher&) = delete;
  LoopbackPublisher& operator=(const LoopbackPublisher&) = delete;

  int port() const { return port_; }
  ActorRuntime::Strand& strand() { return strand_; }
  // The server, to be used on strand() only.
  TranscriptBroadcastServer& server() { return *server_; }
  // Runs `work` on the strand and waits until it ran.
  void runOnStrand(const std::function<void()>& work);

 private:
  // One thread, as the application's publisher has.
  ActorRuntime runtime_{1};
  ActorRuntime::Strand strand_;
  std::shared_ptr<TranscriptBroadcastServer> server_;
  int port_ = -1;
};

}  // namespace quorvel::bench
