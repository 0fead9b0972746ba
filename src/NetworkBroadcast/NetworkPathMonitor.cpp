/*
 * Turns kernel link and address announcements into status reports. The monitor is a thin owner of
 * a shared Watch, which waits on a netlink socket, empties it, recomputes the status from the
 * interface list and waits again. The pending wait and the posted steps hold the Watch alive, so
 * it can outlast the monitor until its strand has run the stop.
 */
#include "NetworkBroadcast/NetworkPathMonitor.h"

#include "Logging/Logging.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace quorvel {

NetworkPathStatus NetworkPathMonitor::currentStatus() {
  ifaddrs* list = nullptr;
  // A list that cannot be read counts as no network.
  if (getifaddrs(&list) != 0) return NetworkPathStatus::unsatisfied;
  bool usable = false;
  for (ifaddrs* entry = list; entry && !usable; entry = entry->ifa_next) {
    // An interface without an address can be listed with a null ifa_addr.
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    usable = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
             !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return usable ? NetworkPathStatus::satisfied : NetworkPathStatus::unsatisfied;
}

class NetworkPathMonitor::Watch : public std::enable_shared_from_this<Watch> {
 public:
  Watch(ActorRuntime& runtime, Handler handler)
      : strand_(runtime.makeStrand()), descriptor_(strand_), handler_(std::move(handler)) {}

  // The first report is posted even when the socket could not be opened, so the handler still
  // learns the initial status; later changes then go unreported.
  void start() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      Logging::logger("Network Path")->error("Network path monitoring unavailable");
    } else {
      descriptor_.assign(fd);
      waitForChange();
    }
    boost::asio::post(strand_, [self = shared_from_this()] { self->report(); });
  }

  // Closing the descriptor ends the pending wait with an error, which releases that wait's hold on
  // the Watch. This only posts, so a report already queued on the strand may still reach the
  // handler after the monitor is gone.
  void stop() {
    boost::asio::post(strand_, [self = shared_from_this()] {
      self->stopped_ = true;
      boost::system::error_code ignored;
      self->descriptor_.close(ignored);
    });
  }

 private:
  void waitForChange() {
    descriptor_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [self = shared_from_this()](const boost::system::error_code& error) {
                             if (error || self->stopped_) return;
                             std::array<char, 8192> buffer;
                             // The messages' content is not used, only their arrival. Reading
                             // until the non-blocking socket is empty folds a burst of changes
                             // into one report and keeps old messages from waking the next wait.
                             while (::recv(self->descriptor_.native_handle(), buffer.data(), buffer.size(), 0) > 0) {
                             }
                             self->report();
                             self->waitForChange();
                           });
  }

  void report() {
    if (!stopped_ && handler_) handler_(currentStatus());
  }

  ActorRuntime::Strand strand_;
  boost::asio::posix::stream_descriptor descriptor_;
  Handler handler_;
  bool stopped_ = false;
};

NetworkPathMonitor::NetworkPathMonitor(ActorRuntime& runtime, Handler handler)
    : watch_(std::make_shared<Watch>(runtime, std::move(handler))) {
  watch_->start();
}

NetworkPathMonitor::~NetworkPathMonitor() { watch_->stop(); }

}  // namespace quorvel
