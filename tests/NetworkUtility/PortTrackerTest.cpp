/*
 * Checks that a port search hands out free ports and that a reservation lasts as long as its reuse
 * policy says: for good with Never, for a while with a positive Timeout, and not at all with a
 * zero or negative one. Most tests take a starting port from a listener that has just closed,
 * search upwards from it, and then ask isReserved whether the port is free to bind yet withheld.
 * Apart from the concurrent test, which goes through PortUtility, the tests make their own
 * trackers, so their reservations stay apart. The last two tests await the search from a coroutine
 * and check where it resumes and when its runtime may end.
 */
#include "CommonHelpers/ActorRuntime.h"
#include "NetworkUtility/PortTracker.h"
#include "NetworkUtility/PortUtility.h"
#include "support/TestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using Port = PortTracker::Port;

namespace {

// A real listening socket on 0.0.0.0 with a port the kernel picks.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero initialisation leaves sin_port at 0, which asks the kernel for a free port at bind;
    // getsockname then writes the chosen port back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    // The chain stops at the first failure, so a later call never runs on a socket that an earlier
    // one could not set up.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // The fatal ASSERT macros cannot be used in a constructor, so this records the failure and
      // goes on. If socket or bind failed, the port stays 0.
      ADD_FAILURE() << "cannot open a listening socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  Port port() const { return port_; }

 private:
  int fd_ = -1;
  Port port_ = 0;
};

// A port that was free a moment ago: where a search may start.
Port recentlyFreePort() { return Listener().port(); }

// Blocks the calling thread until the search has answered, which lets the tests use the
// asynchronous call without an event loop of their own.
std::optional<Port> find(PortTracker& tracker, Port from, Port to, PortTracker::ReusePolicy policy) {
  return tracker.findAvailablePort(from, to, policy, boost::asio::use_future).get();
}

// A one-port search finds nothing both when the port is reserved and when a program has bound it.
// Checking first that it can be bound leaves the reservation as the reason.
bool isReserved(PortTracker& tracker, Port port) {
  // A zero timeout reserves nothing, so this only looks.
  return PortUtility::isPortAvailable(port) && !find(tracker, port, port, PortTracker::Timeout{0s});
}

}  // namespace

TEST(PortTracker, SecondSearchSkipsTheReservedPort) {
  PortTracker tracker;
  const Port base = recentlyFreePort();
  const auto first = find(tracker, base, 65535, PortTracker::Never{});
  const auto second = find(tracker, base, 65535, PortTracker::Never{});
  ASSERT_TRUE(first && second);
  // Not necessarily equal: another program may have taken base since the listener closed.
  EXPECT_GE(*first, base);
  EXPECT_GT(*second, *first);
  // Nothing bound the first port: only the reservation kept it from being handed out again.
  EXPECT_TRUE(isReserved(tracker, *first));
}

TEST(PortTracker, SkipsAPortAnotherProgramListensOn) {
  PortTracker tracker;
  Listener taken;
  EXPECT_FALSE(PortUtility::isPortAvailable(taken.port()));
  // With one port in the range there is nothing to fall back on, so the search must answer with no
  // port; the wider range below moves past it.
  EXPECT_EQ(find(tracker, taken.port(), taken.port(), PortTracker::Never{}), std::nullopt);
  const auto next = find(tracker, taken.port(), 65535, PortTracker::Never{});
  ASSERT_TRUE(next);
  EXPECT_GT(*next, taken.port());
}

TEST(PortTracker, NonPositiveTimeoutReservesNothing) {
  for (auto duration : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-1s)}) {
    PortTracker tracker;
    const Port base = recentlyFreePort();
    const auto first = find(tracker, base, 65535, PortTracker::Timeout{duration});
    ASSERT_TRUE(first);
    // Getting the same port twice in a row shows that the first answer left no reservation behind.
    EXPECT_EQ(find(tracker, *first, 65535, PortTracker::Timeout{duration}), first) << duration.count();
  }
}

TEST(PortTracker, TimedReservationEnds) {
  PortTracker tracker;
  const auto port = find(tracker, recentlyFreePort(), 65535, PortTracker::Timeout{1s});
  ASSERT_TRUE(port);
  EXPECT_TRUE(isReserved(tracker, *port));
  EXPECT_TRUE(test::waitUntil([&] { return !isReserved(tracker, *port); }, 10s));
  // Succeeds just because the timed reservation is over, as the range holds this one port.
  EXPECT_EQ(find(tracker, *port, *port, PortTracker::Never{}), port);
}

TEST(PortTracker, EarlierTimerLeavesALaterReservationAlone) {
  struct Case {
    const char* what;
    PortTracker::ReusePolicy later;
  };
  const Case cases[] = {{"never", PortTracker::Never{}}, {"one hour", PortTracker::Timeout{1h}}};
  for (const auto& c : cases) {
    PortTracker tracker;
    const Port port = recentlyFreePort();
    const Port marker = recentlyFreePort();
    // If both were the same port, the marker would be reserved for good or for an hour as well,
    // and the wait below would time out.
    ASSERT_NE(port, marker);
    tracker.reserve(port, PortTracker::Timeout{20ms});
    // The port now has a 20 ms timer and a reservation that outlasts it. When that timer runs out,
    // it must not remove the newer reservation.
    tracker.reserve(port, c.later);
    tracker.reserve(marker, PortTracker::Timeout{60ms});
    // Once the marker's later timer has run, the port's earlier one has too.
    ASSERT_TRUE(test::waitUntil([&] { return !isReserved(tracker, marker); }, 10s)) << c.what;
    EXPECT_TRUE(isReserved(tracker, port)) << c.what;
  }
}

TEST(PortTracker, ShorterTimedReservationDoesNotCutALongerOne) {
  PortTracker tracker;
  const Port port = recentlyFreePort();
  // The reverse order of the test above: the lasting reservation comes first, and the 10 ms one
  // must not replace it. The marker's 40 ms again show that the short time is over.
  tracker.reserve(port, PortTracker::Never{});
  tracker.reserve(port, PortTracker::Timeout{10ms});
  const Port marker = recentlyFreePort();
  tracker.reserve(marker, PortTracker::Timeout{40ms});
  ASSERT_TRUE(test::waitUntil([&] { return !isReserved(tracker, marker); }, 10s));
  EXPECT_TRUE(isReserved(tracker, port));
}

TEST(PortTracker, RangeEndsAtTheTopPort) {
  PortTracker tracker;
  // 65535 is the highest value a 16-bit port can hold. A search that steps past it in that type
  // would wrap to 0 and never reach its end.
  tracker.reserve(65535, PortTracker::Never{});
  EXPECT_EQ(find(tracker, 65535, 65535, PortTracker::Never{}), std::nullopt);
  EXPECT_EQ(find(tracker, 2000, 1000, PortTracker::Never{}), std::nullopt);  // empty range
}

TEST(PortTracker, ConcurrentSearchesNeverShareAPort) {
  const Port base = recentlyFreePort();
  constexpr int kThreads = 8, kSearchesEach = 8;
  // Sized before the threads start, so each thread appends to its own inner vector and no lock is
  // needed.
  std::vector<std::vector<std::optional<Port>>> found(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSearchesEach; ++i) {
        found[t].push_back(PortUtility::findAvailablePort({base, 65535}, PortTracker::Never{},
                                                          boost::asio::use_future)
                               .get());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<Port> distinct;
  for (const auto& list : found) {
    for (const auto& port : list) {
      ASSERT_TRUE(port.has_value());
      distinct.insert(*port);
    }
  }
  // 8 threads with 8 searches each must give 64 different ports; a port handed out twice would
  // make the set smaller.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kSearchesEach));
}

TEST(PortTracker, AwaitingActorResumesOnItsOwnStrand) {
  ActorRuntime runtime(2);
  PortTracker tracker;
  auto strand = runtime.makeStrand();
  std::promise<std::pair<std::optional<Port>, bool>> result;
  boost::asio::co_spawn(
      strand,
      [&]() -> boost::asio::awaitable<void> {
        auto port = co_await tracker.findAvailablePort(recentlyFreePort(), 65535, PortTracker::Never{},
                                                       boost::asio::use_awaitable);
        // The strand is checked right after the co_await, before anything else could move the
        // coroutine to another thread.
        result.set_value({port, strand.running_in_this_thread()});
      },
      boost::asio::detached);
  // Waiting here also keeps the locals that the coroutine holds by reference alive until it has
  // set the result.
  auto [port, onStrand] = result.get_future().get();
  EXPECT_TRUE(port.has_value());
  EXPECT_TRUE(onStrand);
}

// The tracker touches nothing of a caller after answering it, so the caller may end
// its runtime the moment its search completes.
TEST(PortTracker, ACallerMayEndItsRuntimeAsSoonAsItHasTheAnswer) {
  PortTracker tracker;
  const Port from = recentlyFreePort();
  // The promise lives outside the inner block, so it outlasts the runtime, which is destroyed as
  // soon as the answer is in. Many rounds give a late access by the tracker more chances to show.
  for (int i = 0; i < 300; ++i) {
    std::promise<std::optional<Port>> result;
    {
      ActorRuntime runtime(1);
      boost::asio::co_spawn(
          runtime.makeStrand(),
          [&]() -> boost::asio::awaitable<void> {
            // A zero timeout reserves nothing, so 300 rounds can start from the same port without
            // using up the range.
            result.set_value(co_await tracker.findAvailablePort(from, 65535, PortTracker::Timeout{std::chrono::nanoseconds(0)},
                                                                boost::asio::use_awaitable));
          },
          boost::asio::detached);
      ASSERT_TRUE(result.get_future().get().has_value());
    }
  }
}
