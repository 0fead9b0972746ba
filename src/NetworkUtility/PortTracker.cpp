/*
 * Hands out TCP ports and keeps each one reserved for a time or for good. A search and a direct
 * reservation both go through reserveLocked(), which stores the reservation under its port and,
 * for a limited one, starts a timer whose handler, expire(), removes it. The lock is needed
 * because callers come on their own threads while the timers run on the tracker's strand.
 */
#include "NetworkUtility/PortTracker.h"

#include "Logging/Logging.h"
#include "NetworkUtility/PortUtility.h"

namespace quorvel {

PortTracker::PortTracker()
    : Actor(runtime.makeStrand()), log_(Logging::logger("Port Tracker")) {}

PortTracker::~PortTracker() {
  // Stop the thread before the timers and the set go away under its handlers.
  runtime.stop();
}

PortTracker& PortTracker::shared() {
  static PortTracker tracker;
  return tracker;
}

void PortTracker::reserve(Port port, ReusePolicy policy) {
  std::lock_guard lock(mutex_);
  reserveLocked(port, policy);
}

std::optional<PortTracker::Port> PortTracker::search(Port from, Port to, const ReusePolicy& policy) {
  std::lock_guard lock(mutex_);
  // A wider counter, so that an upper bound of 65535 ends the loop.
  for (std::uint32_t candidate = from; candidate <= to; ++candidate) {
    const auto port = static_cast<Port>(candidate);
    if (portsInUse_.count(port) != 0) continue;
    if (!PortUtility::isPortAvailable(port)) continue;
    reserveLocked(port, policy);
    return port;
  }
  log_->debug("no available port between {} and {}", from, to);
  return std::nullopt;
}

// The caller must hold mutex_.
void PortTracker::reserveLocked(Port port, const ReusePolicy& policy) {
  std::optional<BootClock::time_point> expiry;
  if (const auto* timeout = std::get_if<Timeout>(&policy)) {
    if (timeout->duration <= std::chrono::nanoseconds::zero()) return;
    expiry = BootClock::now() + timeout->duration;
  }

  const std::uint64_t id = nextReservationId_++;
  auto [existing, inserted] = portsInUse_.try_emplace(port, Reservation{id, expiry});
  if (!inserted) {
    // The reservation that ends last stays in force; a shorter one changes nothing.
    const Reservation& current = existing->second;
    // Against an entry ending at 100 s, one ending at 60 s is dropped and one ending at 160 s
    // takes over. A reservation without expiry replaces whatever is there, and a limited one never
    // replaces it.
    const bool outlastsCurrent = !expiry ? true : (current.expiry && *expiry >= *current.expiry);
    if (!outlastsCurrent) return;
    existing->second = Reservation{id, expiry};
  }
  log_->debug("reserved port {}", port);

  if (!expiry) return;
  auto timer = std::make_unique<Timer>(strand(), *expiry);
  timer->async_wait([this, port, id](const boost::system::error_code& error) { expire(port, id, error); });
  timers_.emplace(id, std::move(timer));
}

void PortTracker::expire(Port port, std::uint64_t reservationId, const boost::system::error_code& error) {
  std::lock_guard lock(mutex_);
  timers_.erase(reservationId);
  // An error is only logged; the reservation is still removed below, since its timer is already
  // gone.
  if (error) log_->error("error removing port: {}", error.message());
  auto found = portsInUse_.find(port);
  // If reservation 1 was replaced by 2, timer 1 finds id 2 here and leaves the port reserved until
  // timer 2 fires.
  if (found != portsInUse_.end() && found->second.id == reservationId) {
    portsInUse_.erase(found);
    log_->debug("released port {}", port);
  }
}

}  // namespace quorvel
