/*
 * Drives a broadcaster for a single channel, with recording streams in place of network
 * subscribers, and checks what each stream was sent. Calls to the broadcaster go through onStrand,
 * while the test thread waits for messages to be recorded. The broadcaster reads its time from the
 * fixture, where it moves only when a test moves it, but its timers still fire in real time. Tests
 * therefore set the clock to decide what is due, and wait for the timers to act on it.
 */
#include "NetworkBroadcast/ChannelBroadcaster.h"

#include "SharingTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using test::onStrand;
using test::RecordingStream;

// The partial flag selects the throttled path; final entries bypass it. The date is 1700000000
// seconds plus 500000000 nanoseconds, which the broadcaster must send as the single number
// 1700000000.5.
QVTranscript::Entry entry(const std::string& text, bool partial) {
  QVTranscript::Entry e;
  e.set_text(text);
  e.set_partial(partial);
  e.mutable_date()->set_seconds(1700000000);
  e.mutable_date()->set_nanos(500000000);
  return e;
}

// The entry travels as serialized bytes inside the response, so it has to be parsed again before
// its text can be compared.
std::string textOf(const sharing::StreamResponse& message) {
  QVTranscript::Entry e;
  EXPECT_TRUE(e.ParseFromString(message.entry().entry_data()));
  return e.text();
}

class ChannelBroadcasterTest : public ::testing::Test {
 protected:
  // Created on the strand that later calls use too. The clock callback captures the fixture and
  // reads an atomic, because the test thread changes the time while the strand may be reading it.
  std::shared_ptr<ChannelBroadcaster> make(std::int64_t limit = 10,
                                           std::chrono::nanoseconds timeout = ChannelBroadcaster::kDefaultSendTimeout) {
    return onStrand(strand, [&] {
      return ChannelBroadcaster::create(strand, {"C1", "Stage", "en_US", std::string("pw")}, limit, timeout,
                                        [this] { return now.load(); });
    });
  }
  // A refusal is reported here as a failure, so tests that expect one call addConsumer themselves.
  // The mode sets how the stream deals with sends: hold leaves them unanswered, as a stalled
  // subscriber would.
  std::shared_ptr<RecordingStream> add(const std::shared_ptr<ChannelBroadcaster>& broadcaster,
                                       RecordingStream::Mode mode = RecordingStream::Mode::answer) {
    auto stream = std::make_shared<RecordingStream>(mode);
    auto added = onStrand(strand, [&] { return broadcaster->addConsumer(stream, std::string("peer"), std::nullopt); });
    EXPECT_TRUE(added.has_value());
    return stream;
  }

  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  // The throttle's clock: still during a burst, so a loaded machine cannot space it out.
  std::atomic<BootClock::time_point> now{BootClock::now()};
};

TEST_F(ChannelBroadcasterTest, GreetsEachConsumerWithMetadataWithoutItsPassword) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  ASSERT_TRUE(test::waitUntil([&] { return !stream->messages().empty(); }));
  const auto greeting = stream->messages().front();
  ASSERT_TRUE(greeting.has_metadata());
  EXPECT_EQ(greeting.metadata().channel_id(), "C1");
  EXPECT_EQ(greeting.metadata().channel_name(), "Stage");
  EXPECT_EQ(greeting.metadata().language_code(), "en_US");
  EXPECT_TRUE(greeting.metadata().is_active());
  // Searches the whole serialized message, so the password would be noticed in whichever field it
  // had slipped into.
  EXPECT_EQ(greeting.SerializeAsString().find("pw"), std::string::npos);
}

TEST_F(ChannelBroadcasterTest, ConsumerLimitRefusesTheEleventhUntilOneLeaves) {
  auto broadcaster = make(10);
  std::vector<std::shared_ptr<RecordingStream>> streams;
  // Fills the broadcaster exactly to its limit of ten, which makes the next stream the eleventh.
  for (int i = 0; i < 10; ++i) streams.push_back(add(broadcaster));
  auto extra = std::make_shared<RecordingStream>();
  auto refused = onStrand(strand, [&] { return broadcaster->addConsumer(extra, std::nullopt, std::nullopt); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), BroadcastError::tooManyConsumers);
  // A consumer is identified by the address of its stream. Removing one frees its place at once,
  // so the same extra stream is then admitted.
  onStrand(strand, [&] { broadcaster->removeConsumer(streams.front().get()); });
  auto admitted = onStrand(strand, [&] { return broadcaster->addConsumer(extra, std::nullopt, std::string()); });
  ASSERT_TRUE(admitted.has_value());
  EXPECT_EQ(*admitted, "");  // an empty client identifier is kept as given
}

TEST_F(ChannelBroadcasterTest, FinalEntriesAreNumberedAndNeverThrottled) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  onStrand(strand, [&] {
    // The clock stands still and all five are sent in one strand turn, so a throttle applied to
    // finals would show. Numbers start at 1, and the greeting does not use one up.
    for (int i = 0; i < 5; ++i) broadcaster->broadcast(entry("final " + std::to_string(i), false));
  });
  ASSERT_TRUE(test::waitUntil([&] { return stream->entries().size() == 5; }));
  const auto entries = stream->entries();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i].entry().sequence_number(), static_cast<std::uint64_t>(i + 1));
    EXPECT_EQ(textOf(entries[i]), "final " + std::to_string(i));
    EXPECT_DOUBLE_EQ(entries[i].entry().timestamp(), 1700000000.5);
  }
}

TEST_F(ChannelBroadcasterTest, PartialBurstSendsFirstAndOnlyTheNewestHeldBack) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  onStrand(strand, [&] {
    for (int i = 0; i < 10; ++i) broadcaster->broadcast(entry("partial " + std::to_string(i), true));
  });
  ASSERT_TRUE(test::waitUntil([&] { return stream->entries().size() == 2; }));
  // Twice the 200 ms throttle interval, to give an unwanted third entry time to turn up.
  test::spinEventLoop(std::chrono::milliseconds(400));
  const auto entries = stream->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(textOf(entries[0]), "partial 0");
  // Each new partial replaces the one held back, so 1 to 8 are lost and 9 goes out when the timer
  // fires.
  EXPECT_EQ(textOf(entries[1]), "partial 9");
  EXPECT_EQ(entries[1].entry().sequence_number(), 2u);  // held-back entries get a number only when sent
  const auto stats = onStrand(strand, [&] { return broadcaster->statistics(); });
  EXPECT_EQ(stats.partialResultsBroadcast, 10u);
  // Counts the entries that were held back, 1 to 9, including the last one, which was sent later.
  EXPECT_EQ(stats.throttledBroadcastCount, 9u);
}

TEST_F(ChannelBroadcasterTest, PartialsAtLeastTwoHundredMillisecondsApartGoOutAtOnce) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  // Read in the same strand turn: the held-back one goes out on a timer that may fire right after.
  const auto sentAtOnce = onStrand(strand, [&] {
    broadcaster->broadcast(entry("a", true));
    // Exactly 200 ms after "a" already counts as far enough apart, so "b" goes out. "c" follows
    // 199 ms after "b" and is one short.
    now = now.load() + std::chrono::milliseconds(200);
    broadcaster->broadcast(entry("b", true));
    now = now.load() + std::chrono::milliseconds(199);
    broadcaster->broadcast(entry("c", true));  // held back
    return stream->entries();
  });
  ASSERT_EQ(sentAtOnce.size(), 2u);
  EXPECT_EQ(textOf(sentAtOnce[1]), "b");
  ASSERT_TRUE(test::waitUntil([&] { return stream->entries().size() == 3; }));
}

TEST_F(ChannelBroadcasterTest, FinalEntryDropsTheHeldBackPartialAndResetsTheThrottle) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  // The clock does not move, so without the reset by the final entry "p3" would be held back just
  // like "p2".
  onStrand(strand, [&] {
    broadcaster->broadcast(entry("p1", true));
    broadcaster->broadcast(entry("p2", true));  // held back
    broadcaster->broadcast(entry("done", false));
    broadcaster->broadcast(entry("p3", true));  // goes out at once after a final
  });
  ASSERT_TRUE(test::waitUntil([&] { return stream->entries().size() == 3; }));
  // Leaves time for the timer armed by "p2" to fire, which must not bring the dropped entry back.
  test::spinEventLoop(std::chrono::milliseconds(400));
  const auto entries = stream->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(textOf(entries[0]), "p1");
  EXPECT_EQ(textOf(entries[1]), "done");
  EXPECT_EQ(textOf(entries[2]), "p3");
}

// The throttle's timer armed before a final is left running: a partial held back after the
// final still goes out, once, after the one sent at once.
TEST_F(ChannelBroadcasterTest, APartialHeldBackAfterAFinalStillGoesOut) {
  auto broadcaster = make();
  auto stream = add(broadcaster);
  onStrand(strand, [&] {
    broadcaster->broadcast(entry("p1", true));
    broadcaster->broadcast(entry("p2", true));  // held back, the timer armed
    broadcaster->broadcast(entry("done", false));
    broadcaster->broadcast(entry("p3", true));  // at once after a final
    broadcaster->broadcast(entry("p4", true));  // held back
  });
  ASSERT_TRUE(test::waitUntil([&] { return stream->entries().size() == 4; }));
  // Long enough for a second timer to run as well, so "p4" sent twice would show up as a fifth
  // text.
  test::spinEventLoop(std::chrono::milliseconds(600));
  std::vector<std::string> texts;
  for (const auto& message : stream->entries()) texts.push_back(textOf(message));
  EXPECT_EQ(texts, (std::vector<std::string>{"p1", "done", "p3", "p4"}));
}

TEST_F(ChannelBroadcasterTest, FailedAndStalledConsumersAreDroppedOthersStillServed) {
  auto broadcaster = make(10, std::chrono::milliseconds(200));
  auto good = add(broadcaster);
  auto failing = add(broadcaster, RecordingStream::Mode::fail);
  auto stalled = add(broadcaster, RecordingStream::Mode::hold);
  onStrand(strand, [&] { broadcaster->broadcast(entry("hello", false)); });
  // The clock is moved on by exactly the send time-out. As it stands still otherwise, the stalled
  // consumer's wait would never appear to have run out.
  now = now.load() + std::chrono::milliseconds(200);
  // One consumer is left once both the failing and the stalled one are gone; each takes a
  // different way out, one by its error and one by the time-out.
  ASSERT_TRUE(test::waitUntil([&] { return onStrand(strand, [&] { return broadcaster->consumerCount(); }) == 1; }));
  EXPECT_EQ(good->entries().size(), 1u);
  EXPECT_TRUE(failing->closed());
  EXPECT_TRUE(stalled->closed());
  EXPECT_FALSE(good->closed());
}

// A send watch that runs seconds late (this process was stopped, the machine slept) says
// nothing of the subscriber: its wait starts again, and still ends at the send time-out.
TEST_F(ChannelBroadcasterTest, ALateSendWatchStartsTheWaitAgainInsteadOfDropping) {
  using namespace std::chrono_literals;
  // The log line is the outward sign that the late watch has run. Without waiting for it, the
  // checks below could pass before anything had happened.
  test::LogCapture log("Channel Broadcaster");
  auto broadcaster = make(10, 200ms);
  auto stalled = add(broadcaster, RecordingStream::Mode::hold);
  onStrand(strand, [&] { broadcaster->broadcast(entry("hello", false)); });
  // Far beyond the 200 ms time-out, so the watch has to take itself for late and not the
  // subscriber for stalled.
  now = now.load() + 5s;
  ASSERT_TRUE(test::waitUntil([&] { return !log.entriesContaining("late:").empty(); }));
  EXPECT_EQ(onStrand(strand, [&] { return broadcaster->consumerCount(); }), 1u);
  EXPECT_FALSE(stalled->closed());
  // One ordinary time-out after the new start, so this time the consumer is dropped.
  now = now.load() + 200ms;
  ASSERT_TRUE(test::waitUntil([&] { return onStrand(strand, [&] { return broadcaster->consumerCount(); }) == 0; }));
  EXPECT_TRUE(stalled->closed());
}

TEST_F(ChannelBroadcasterTest, ShutdownTellsEveryConsumerTheChannelClosed) {
  auto broadcaster = make();
  auto a = add(broadcaster);
  auto b = add(broadcaster);
  onStrand(strand, [&] { broadcaster->shutdown(); });
  for (const auto& stream : {a, b}) {
    // Looks at the last message, because the greeting may come before it. The error must be the
    // final thing a consumer receives.
    ASSERT_TRUE(test::waitUntil([&] {
      const auto messages = stream->messages();
      return !messages.empty() && messages.back().has_error();
    }));
    const auto closing = stream->messages().back().error();
    EXPECT_EQ(closing.code(), sharing::StreamError::CONNECTION_LOST);
    EXPECT_EQ(closing.message(), "Channel closed");
  }
  EXPECT_EQ(onStrand(strand, [&] { return broadcaster->consumerCount(); }), 0u);
}

}  // namespace
}  // namespace quorvel
