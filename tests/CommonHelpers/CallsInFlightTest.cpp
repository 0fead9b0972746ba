#include "CommonHelpers/CallsInFlight.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Calls that finish on another thread once cancelled: each cancel is asked for once, and the
// wait ends when the last registration (the call's and its callback's copies) is released.
TEST(CallsInFlight, CancelsEveryCallOnceAndWaitsForItsLastRegistration) {
  CallsInFlight calls;
  std::vector<int> cancels(3, 0);
  std::vector<std::shared_ptr<CallsInFlight::Registration>> held(3);
  std::vector<std::thread> finishing;
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) {
    held[i] = calls.add([&, i] {
      ++cancels[i];
      // Finished elsewhere, as a strand would, and not at once: the call's copy, then its
      // callback's.
      auto copy = held[i];
      finishing.emplace_back([&finished, registration = std::exchange(held[i], nullptr),
                              copy = std::move(copy)]() mutable {
        registration.reset();
        std::this_thread::sleep_for(20ms);
        ++finished;
        copy.reset();
      });
    });
    ASSERT_NE(held[i], nullptr);
  }
  EXPECT_EQ(calls.count(), 3u);

  const auto outcome = calls.cancelAndAwait(60s);  // a hang detector only
  EXPECT_EQ(outcome.cancelled, 3u);
  EXPECT_EQ(outcome.stillRunning, 0u);
  EXPECT_EQ(calls.count(), 0u);
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(cancels, std::vector<int>({1, 1, 1}));
  for (auto& thread : finishing) thread.join();

  // Once cancelling has begun, nothing new starts; a second cancellation asks nobody again.
  EXPECT_EQ(calls.add([] {}), nullptr);
  EXPECT_EQ(calls.cancelAndAwait(60s).cancelled, 0u);
  EXPECT_EQ(cancels, std::vector<int>({1, 1, 1}));
}

// A call that does not end when asked is reported at the bound, and may still end after the
// registry is gone.
TEST(CallsInFlight, ACallThatOverrunsIsReportedAndMayEndLater) {
  auto calls = std::make_unique<CallsInFlight>();
  auto stubborn = calls->add([] {});
  auto prompt = calls->add([] {});
  prompt.reset();  // finished before quitting: not cancelled
  const auto outcome = calls->cancelAndAwait(1ms);
  EXPECT_EQ(outcome.cancelled, 1u);
  EXPECT_EQ(outcome.stillRunning, 1u);
  calls.reset();
  stubborn.reset();
}

}  // namespace
}  // namespace quorvel
