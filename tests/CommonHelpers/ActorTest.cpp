#include "CommonHelpers/Actor.h"
#include "CommonHelpers/MainThread.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace quorvel;

namespace {

// An actor whose counter is touched only on its strand; no lock.
class Counter : public Actor {
 public:
  using Actor::Actor;
  void increment() {
    post([this] {
      if (!runningOnStrand()) offStrand = true;
      ++value;
    });
  }
  int read() { return runSync([this] { return value; }); }
  std::atomic<bool> offStrand{false};

 private:
  int value = 0;
};

}  // namespace

TEST(Actor, StrandSerialisesConcurrentPosts) {
  ActorRuntime runtime(4);
  Counter counter(runtime);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) counter.increment();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.read(), 40000);
  EXPECT_FALSE(counter.offStrand);
}

TEST(MainThread, PostToMainRunsOnTheQtThread) {
  ActorRuntime runtime(1);
  std::atomic<bool> ranOnMain{false}, ran{false};
  boost::asio::post(runtime.executor(), [&] {
    postToMain([&] {
      ranOnMain = isMainThread();
      ran = true;
    });
  });
  ASSERT_TRUE(test::waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, PostToMainWithDeadContextDropsTheCall) {
  auto context = std::make_unique<QObject>();
  bool ran = false;
  postToMain(context.get(), [&] { ran = true; });
  context.reset();
  test::spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_FALSE(ran);
}
