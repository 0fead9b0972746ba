#pragma once

#include "Model/CommunicationChannel.h"

#include <QList>

#include <chrono>

namespace quorvel {

// The live runtime of the network channels (subscriptions to other machines' channels).
class NetworkChannelManaging {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  virtual ~NetworkChannelManaging() = default;

  // The network channels that should run now; the others stop. Returns at once.
  virtual void configure(const QList<CommunicationChannel>& channels) = 0;
  // Stops every channel; returns when they have ended or at `deadline`.
  virtual void stopAllChannels(Deadline deadline) = 0;
};

}  // namespace quorvel
