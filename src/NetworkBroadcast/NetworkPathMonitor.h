#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/NetworkPathStatus.h"

#include <functional>
#include <memory>

namespace quorvel {

// Watches the machine's links and addresses (a NETLINK_ROUTE socket) and reports the
// network path's status: once at the start, then after every change the kernel announces.
// Satisfied means some interface other than loopback is up and running with an address.
// The handler runs on the monitor's strand. Stops when destroyed.
class NetworkPathMonitor {
 public:
  using Handler = std::function<void(NetworkPathStatus)>;

  NetworkPathMonitor(ActorRuntime& runtime, Handler handler);
  ~NetworkPathMonitor();
  NetworkPathMonitor(const NetworkPathMonitor&) = delete;
  NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

  static NetworkPathStatus currentStatus();

 private:
  class Watch;
  std::shared_ptr<Watch> watch_;
};

}  // namespace quorvel
