#include "CommonHelpers/DetachedThreads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Held by a work item: on destruction it tells how many threads still counted as running then.
struct Held {
  Held(const DetachedThreads* threads, std::promise<std::size_t>* seen) : threads(threads), seen(seen) {}
  ~Held() { seen->set_value(threads ? threads->running() : 0); }
  const DetachedThreads* threads;
  std::promise<std::size_t>* seen;
};

// A thread counts from its start until its work and everything the work held are gone, and
// each finished one leaves the count.
TEST(DetachedThreads, CountsAThreadUntilWhatItsWorkHeldIsGone) {
  DetachedThreads threads;
  EXPECT_EQ(threads.running(), 0u);
  std::promise<void> releaseFirst, releaseSecond;
  std::promise<std::size_t> firstSeen, secondSeen;
  auto startHeld = [&](std::promise<void>& release, std::promise<std::size_t>& seen) {
    auto held = std::make_shared<Held>(&threads, &seen);
    threads.start([held = std::move(held), released = release.get_future().share()] { released.wait(); });
  };
  startHeld(releaseFirst, firstSeen);
  startHeld(releaseSecond, secondSeen);
  EXPECT_EQ(threads.running(), 2u);

  releaseFirst.set_value();
  EXPECT_EQ(firstSeen.get_future().get(), 2u);  // still counted while its work's captures go
  ASSERT_TRUE(test::waitUntil([&] { return threads.running() == 1; }, 60s));

  releaseSecond.set_value();
  EXPECT_EQ(secondSeen.get_future().get(), 1u);
  ASSERT_TRUE(test::waitUntil([&] { return threads.running() == 0; }, 60s));
}

// A thread still running when its tracker is gone finishes alone (the sanitizers watch it).
TEST(DetachedThreads, AThreadMayOutliveItsTracker) {
  auto threads = std::make_unique<DetachedThreads>();
  std::promise<void> release;
  std::promise<std::size_t> seen;
  auto held = std::make_shared<Held>(nullptr, &seen);
  threads->start([held = std::move(held), released = release.get_future().share()] { released.wait(); });
  EXPECT_EQ(threads->running(), 1u);
  threads.reset();
  release.set_value();
  seen.get_future().wait();
}

}  // namespace
}  // namespace quorvel
