/*
 * Exercises a bounded queue whose values are pushed by one or more threads and taken by polling,
 * by a timed wait or by an awaiting coroutine. Pushing into a full stream discards the oldest
 * value and counts it, while finishing refuses new values but leaves buffered ones to be read. The
 * asynchronous tests run their consumer on a runtime strand and hand its result to the test thread
 * through a promise.
 */
#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/BoundedStream.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
namespace asio = boost::asio;

TEST(BoundedStream, KeepsNewestWhenFull) {
  BoundedStream<int> stream(3);
  for (int i = 1; i <= 5; ++i) stream.push(i);
  // Five pushes into three slots evict 1 and 2, so 3, 4 and 5 remain in order.
  EXPECT_EQ(stream.droppedCount(), 2u);
  EXPECT_EQ(stream.tryNext(), 3);
  EXPECT_EQ(stream.tryNext(), 4);
  EXPECT_EQ(stream.tryNext(), 5);
  EXPECT_EQ(stream.tryNext(), std::nullopt);
}

TEST(BoundedStream, DrainsBufferThenEndsWithError) {
  BoundedStream<int> stream(10);
  stream.push(1);
  stream.finish(std::string("device went away"));
  EXPECT_FALSE(stream.push(2)) << "pushes after finish are refused";
  // The buffered 1 still has to be read, so finishing alone does not put the stream at its end.
  EXPECT_FALSE(stream.atEnd());
  EXPECT_EQ(stream.waitNext(10ms), 1);
  EXPECT_TRUE(stream.atEnd());
  EXPECT_EQ(stream.waitNext(10ms), std::nullopt);
  EXPECT_EQ(stream.error(), "device went away");
  stream.finish(std::string("second"));
  EXPECT_EQ(stream.error(), "device went away") << "the first finish wins";
}

TEST(BoundedStream, AwaitingConsumerReceivesEveryValueFromManyProducers) {
  ActorRuntime runtime(2);
  // Room for all 16000 values, so a slow consumer cannot cause drops that would spoil the count.
  BoundedStream<int> stream(100000);
  constexpr int producers = 8, perProducer = 2000;
  std::promise<std::vector<int>> received;

  asio::co_spawn(runtime.makeStrand(), [&]() -> asio::awaitable<void> {
    std::vector<int> values;
    for (;;) {
      boost::system::error_code ec;
      auto value = co_await stream.asyncNext(asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !value) break;
      values.push_back(*value);
    }
    received.set_value(std::move(values));
  }, asio::detached);

  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      // Each producer has its own range, e.g. p = 3 pushes 6000 to 7999, so a repeated value can
      // only be a double delivery.
      for (int i = 0; i < perProducer; ++i) stream.push(p * perProducer + i);
    });
  }
  for (auto& t : threads) t.join();
  // Must follow the joins, because a push after finish is refused and its value would be missing.
  stream.finish();

  auto future = received.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  auto values = future.get();
  EXPECT_EQ(values.size(), size_t(producers * perProducer));
  EXPECT_EQ(std::set<int>(values.begin(), values.end()).size(), values.size());
}

TEST(BoundedStream, CancellingAWaitingConsumerCompletesItWithAbort) {
  ActorRuntime runtime(1);
  BoundedStream<int> stream(4);
  std::promise<boost::system::error_code> result;
  stream.asyncNext(asio::bind_executor(runtime.makeStrand(),
      [&](boost::system::error_code ec, std::optional<int> value) {
        EXPECT_FALSE(value.has_value());
        result.set_value(ec);
      }));
  stream.cancelWaiting();
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(future.get(), asio::error::operation_aborted);

  // The stream stays usable after a cancelled wait.
  stream.push(7);
  EXPECT_EQ(stream.tryNext(), 7);
}

TEST(BoundedStream, ZeroCapacityDropsEverythingUnlessAConsumerWaits) {
  BoundedStream<int> stream(0);
  // Nobody is waiting and there is no slot to hold the value, so it counts as dropped at once.
  stream.push(1);
  EXPECT_EQ(stream.size(), 0u);
  EXPECT_EQ(stream.droppedCount(), 1u);
}
