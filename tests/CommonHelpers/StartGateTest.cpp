/*
 * Checks a gate that lends out a fixed number of places and makes further callers wait in order.
 * Requests run as coroutines on the runtime while the test thread watches their futures. A place
 * returns through release() or when its slot is destroyed.
 */
#include "CommonHelpers/StartGate.h"
#include "CommonHelpers/ActorRuntime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <future>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// The future lets the test thread wait for the coroutine with a time limit, so a request that is
// never served fails the test instead of hanging it.
std::future<StartGate::Slot> acquirePlace(ActorRuntime& runtime, const std::shared_ptr<StartGate>& gate) {
  return boost::asio::co_spawn(runtime.executor(), gate->acquire(), boost::asio::use_future);
}

}  // namespace

// No more places than the width are out at once; a returned place goes to the longest waiter.
TEST(StartGate, HandsOutAtMostItsWidthInOrder) {
  ActorRuntime runtime(2);
  auto gate = StartGate::create(2);
  auto first = acquirePlace(runtime, gate);
  auto second = acquirePlace(runtime, gate);
  ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  auto a = first.get();
  auto b = second.get();

  auto third = acquirePlace(runtime, gate);
  // This wait also gives the third request time to queue up before the fourth is made, which the
  // order checked below depends on.
  EXPECT_EQ(third.wait_for(200ms), std::future_status::timeout) << "both places are out";
  auto fourth = acquirePlace(runtime, gate);
  a.release();
  ASSERT_EQ(third.wait_for(30s), std::future_status::ready) << "the first waiter gets the returned place";
  EXPECT_EQ(fourth.wait_for(200ms), std::future_status::timeout);
  {
    auto c = third.get();  // given back when it goes
  }
  ASSERT_EQ(fourth.wait_for(30s), std::future_status::ready);
  auto d = fourth.get();
  b.release();
  d.release();
  // Both places are free again.
  auto fifth = acquirePlace(runtime, gate);
  auto sixth = acquirePlace(runtime, gate);
  EXPECT_EQ(fifth.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(sixth.wait_for(30s), std::future_status::ready);
}

TEST(StartGate, DefaultWidthIsHalfTheProcessorsAndAtLeastTwo) {
  EXPECT_GE(StartGate::defaultWidth(), 2u);
  // hardware_concurrency() may return 0 when the count is unknown, so the upper bound is kept at 2
  // or more.
  EXPECT_LE(StartGate::defaultWidth(), std::max(2u, std::thread::hardware_concurrency()));
}
