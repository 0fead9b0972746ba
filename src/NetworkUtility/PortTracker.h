#pragma once

#include "CommonHelpers/Actor.h"
#include "CommonHelpers/ActorRuntime.h"
#include "NetworkUtility/BootClock.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

namespace quorvel {

namespace detail {
// Gives PortTracker its own one-thread io_context, built before the Actor base
// that takes a strand of it.
struct PrivateActorRuntime {
  ActorRuntime runtime{1};
};
}  // namespace detail

// Remembers the TCP ports this process has handed out, so that two searches a
// moment apart never return the same port before its user has bound it.
// Searches are serialised: a whole search (probes and reservation) runs under the
// tracker's lock, so concurrent searches queue up. The search runs on the caller's
// thread and its completion is posted from there: the tracker's own thread only
// runs reservation timers and never touches a caller's executor, whose context
// may be gone as soon as the caller has its answer.
class PortTracker : private detail::PrivateActorRuntime, public Actor {
 public:
  using Port = std::uint16_t;

  // Reserved for `duration`, then free again; zero or less reserves nothing.
  struct Timeout {
    std::chrono::nanoseconds duration;
  };
  // Reserved for the rest of the process.
  struct Never {};
  using ReusePolicy = std::variant<Timeout, Never>;

  PortTracker();
  ~PortTracker() override;

  // The process-wide tracker, made on first use.
  static PortTracker& shared();

  // The first port of [from, to], ascending, that is not reserved and that a
  // listening socket can take right now; reserved with `policy` before it is
  // returned. Nothing when no port passes (or from > to). Completion signature
  // void(std::optional<Port>), posted to the handler's associated executor (a
  // plain callback runs on asio's system executor).
  template <typename CompletionToken>
  auto findAvailablePort(Port from, Port to, ReusePolicy policy, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(std::optional<Port>)>(
        [this, from, to, policy](auto handler) {
          const std::optional<Port> port = search(from, to, policy);
          auto executor = boost::asio::get_associated_executor(handler);
          boost::asio::post(executor, [handler = std::move(handler), port]() mutable { handler(port); });
        },
        token);
  }

  // Records a reservation. A port stays reserved until the latest of its
  // reservations ends: a timer removes the port only while its own reservation
  // is the one in force, so a later (or a `Never`) reservation survives it.
  void reserve(Port port, ReusePolicy policy);

 private:
  using Timer = boost::asio::basic_waitable_timer<BootClock>;
  struct Reservation {
    std::uint64_t id = 0;
    std::optional<BootClock::time_point> expiry;  // nothing: never expires
  };

  std::optional<Port> search(Port from, Port to, const ReusePolicy& policy);
  void reserveLocked(Port port, const ReusePolicy& policy);
  void expire(Port port, std::uint64_t reservationId, const boost::system::error_code& error);

  std::mutex mutex_;  // guards everything below
  std::unordered_map<Port, Reservation> portsInUse_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Timer>> timers_;
  std::uint64_t nextReservationId_ = 1;
  std::shared_ptr<spdlog::logger> log_;
};

}  // namespace quorvel
