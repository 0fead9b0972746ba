/*
 * Checks that onFinished() and mappedOn() tie a continuation to a context object: it runs on that
 * object's thread, and not at all if the object is gone or the future is cancelled. Each test
 * registers the continuation while the promise is still open, then finishes the promise and lets
 * the event loop deliver the outcome.
 */
#include "CommonHelpers/FutureContinuation.h"
#include "support/TestSupport.h"

#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(FutureContinuation, RunsOnTheContextsThreadWithTheResult) {
  QObject context;
  QPromise<int> promise;
  promise.start();
  std::optional<int> received;
  QThread* ranOn = nullptr;
  onFinished(promise.future(), &context, [&](int value) {
    received = value;
    ranOn = QThread::currentThread();
  });
  // The result comes from another thread, so a continuation called directly by finish() would
  // record the worker in ranOn.
  std::thread worker([&] {
    promise.addResult(42);
    promise.finish();
  });
  worker.join();
  ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
  EXPECT_EQ(*received, 42);
  EXPECT_EQ(ranOn, context.thread());
}

// The object is gone before the work finishes (a window closed, a driver replaced): the
// continuation is dropped with it, and a mapped future is cancelled instead of hanging.
TEST(FutureContinuation, AContextGoneFirstDropsTheContinuation) {
  QPromise<int> promise;
  promise.start();
  bool ran = false;
  QFuture<int> mapped;
  {
    QObject context;
    onFinished(promise.future(), &context, [&](int) { ran = true; });
    mapped = mappedOn(promise.future(), &context, [&](int value) {
      ran = true;
      return value + 1;
    });
  }
  promise.addResult(1);
  promise.finish();
  // Gives a continuation that was wrongly queued the time to run; without this, ran would be false
  // whether or not it had been dropped.
  test::spinEventLoop(50ms);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(mapped.isFinished());
  EXPECT_TRUE(mapped.isCanceled());
}

TEST(FutureContinuation, MappedFutureCarriesTheMappedResult) {
  QObject context;
  QPromise<int> promise;
  promise.start();
  auto mapped = mappedOn(promise.future(), &context, [](int value) { return QString::number(value * 2); });
  promise.addResult(21);
  promise.finish();
  ASSERT_TRUE(test::waitUntil([&] { return mapped.isFinished(); }));
  // Checked before result() is read, since a cancelled future is finished too but holds no result.
  ASSERT_EQ(mapped.resultCount(), 1);
  EXPECT_EQ(mapped.result(), QStringLiteral("42"));
}

TEST(FutureContinuation, ACancelledFutureCallsNothing) {
  QObject context;
  QPromise<int> promise;
  promise.start();
  bool ran = false;
  onFinished(promise.future(), &context, [&](int) { ran = true; });
  promise.future().cancel();
  promise.finish();
  test::spinEventLoop(50ms);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quorvel
