#include "CommonHelpers/Actor.h"
#include "CommonHelpers/MainThread.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

// A call an actor queues on the main thread may hold its strand; once the runtime is gone the
// call must be too, or freeing it would touch the runtime's freed strand service. A call with
// a context still goes with its context.
TEST(MainThread, CallsQueuedByARuntimesThreadsGoWithTheRuntimeOrTheirContext) {
  enum class Gone { nothing, runtime, context };
  struct Case {
    const char* name;
    bool withContext;
    Gone gone;
    bool runs;
  };
  for (const auto& c : {Case{"plain call", false, Gone::nothing, true},
                        Case{"plain call, runtime destroyed", false, Gone::runtime, false},
                        Case{"call with a context", true, Gone::nothing, true},
                        Case{"call with a context, runtime destroyed", true, Gone::runtime, false},
                        Case{"call with a context, context destroyed", true, Gone::context, false}}) {
    SCOPED_TRACE(c.name);
    auto context = std::make_unique<QObject>();
    std::promise<void> queued;
    bool ran = false;
    auto runtime = std::make_unique<ActorRuntime>(1);
    {
      auto strand = runtime->makeStrand();
      boost::asio::post(strand, [&, strand] {
        // Holds the strand, as an actor's result does.
        auto call = [&ran, strand] {
          (void)strand;
          ran = true;
        };
        if (c.withContext) {
          postToMain(context.get(), call);
        } else {
          postToMain(call);
        }
        queued.set_value();
      });
    }
    // Waited for without running the main loop, which would run the call before the runtime goes.
    ASSERT_EQ(queued.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    if (c.gone == Gone::runtime) runtime.reset();
    if (c.gone == Gone::context) context.reset();
    if (c.runs) {
      EXPECT_TRUE(test::waitUntil([&] { return ran; }));
    } else {
      test::spinEventLoop(std::chrono::milliseconds(50));
      EXPECT_FALSE(ran);
    }
  }
}
