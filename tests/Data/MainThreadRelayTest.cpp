#include "Data/MainThreadRelay.h"

#include "CommonHelpers/MainThread.h"

#include "support/TestSupport.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quorvel {
namespace {

// An answer from another thread reaches its caller on the main thread with the values it was
// given, however the caller's parameters are passed.
TEST(MainThreadRelay, AnAnswerFromAnotherThreadArrivesOnTheMainThreadWithItsValues) {
  QObject context;
  std::optional<QString> got;
  bool onMain = false;
  auto relay = mainThreadRelay(&context, std::function<void(const QString&, int)>([&](const QString& text, int n) {
                                 onMain = isMainThread();
                                 got = text + QString::number(n);
                               }));
  std::thread answer([relay] {
    QString text = QStringLiteral("seven ");
    relay(text, 7);
    text = QStringLiteral("changed after the call");
  });
  answer.join();
  EXPECT_FALSE(got);  // queued, not run on the answering thread
  ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, QStringLiteral("seven 7"));
  EXPECT_TRUE(onMain);
}

// An answer that comes after the caller is gone, or for a caller that wants none, is dropped.
TEST(MainThreadRelay, AnAnswerAfterTheContextIsGoneIsDropped) {
  int dropped = 0;
  auto context = std::make_unique<QObject>();
  auto relay = mainThreadRelay(context.get(), std::function<void(int)>([&](int) { ++dropped; }));
  auto empty = mainThreadRelay(context.get(), std::function<void(int)>());
  relay(1);
  empty(1);
  context.reset();
  relay(2);
  // Answers arrive in order: once a later one for a living caller has, the earlier ones had their turn.
  QObject alive;
  bool later = false;
  mainThreadRelay(&alive, std::function<void(int)>([&](int) { later = true; }))(3);
  ASSERT_TRUE(test::waitUntil([&] { return later; }));
  EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace quorvel
