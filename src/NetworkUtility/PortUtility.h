#pragma once

#include "NetworkUtility/PortTracker.h"

#include <utility>

namespace quorvel {

// Entry point for finding a free TCP port for a helper process to serve on.
struct PortUtility {
  using Port = PortTracker::Port;

  // A closed range of port numbers.
  struct PortRange {
    Port lower;
    Port upper;
  };

  // Searches on the shared tracker; see PortTracker::findAvailablePort.
  template <typename CompletionToken>
  static auto findAvailablePort(PortRange range, PortTracker::ReusePolicy policy, CompletionToken&& token) {
    return PortTracker::shared().findAvailablePort(range.lower, range.upper, policy,
                                                   std::forward<CompletionToken>(token));
  }

  // Whether an IPv4 TCP socket can bind 0.0.0.0:port and listen right now.
  // Proves only that the port was free at that moment.
  static bool isPortAvailable(Port port);
};

}  // namespace quorvel
