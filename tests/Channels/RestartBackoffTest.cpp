#include "Channels/RestartBackoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// What happens to a channel's run, in order, on a clock the test moves.
enum class Event {
  failed,         // the run ended through its own fault: the delay it got is checked
  audioWent,      // the run ended because the audio server or its device went
  failedThenAudio,  // ended, counted as a failure, then the device watch heard the server went
  answeredAndRan  // a new run answered and ran for a whole longest delay
};

}  // namespace

// A failure doubles the next wait; an end the audio server or its device caused does not,
// however and whenever it was learnt; a run that lasted starts the count again.
TEST(RestartBackoff, OnlyTheChannelsOwnFailuresLengthenTheWait) {
  const struct {
    const char* what;
    std::vector<Event> before;
    std::chrono::milliseconds next;  // the wait after one more failure of its own
  } cases[] = {
      {"nothing before", {}, 1s},
      {"one failure", {Event::failed}, 2s},
      {"two failures", {Event::failed, Event::failed}, 4s},
      {"many failures stop at the longest", std::vector<Event>(10, Event::failed), 30s},
      {"a sound-server restart", {Event::audioWent, Event::audioWent}, 1s},
      {"a restart the helper heard of first", {Event::failedThenAudio, Event::failedThenAudio}, 1s},
      {"a failure, then a restart", {Event::failed, Event::audioWent}, 2s},
      {"a restart, then a failure", {Event::failedThenAudio, Event::failed}, 2s},
      {"failures, then a run that lasted", {Event::failed, Event::failed, Event::answeredAndRan}, 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto now = RestartBackoff::Clock::time_point{} + 1h;
    RestartBackoff backoff(1s, 30s, [&now] { return now; });
    for (const auto event : c.before) {
      backoff.runStarted();
      switch (event) {
        case Event::failed: now += backoff.failed(); break;
        case Event::audioWent: now += backoff.notCharged(); break;
        case Event::failedThenAudio:
          now += backoff.failed();
          backoff.forgiveLast();
          break;
        case Event::answeredAndRan:
          backoff.answered();
          now += 30s;
          break;
      }
    }
    EXPECT_EQ(backoff.failed(), c.next);
  }
}

// A run that answered but ended before a whole longest delay passed still counts as failed;
// the time a helper takes to start before it answers does not count as lasting.
TEST(RestartBackoff, OnlyTheTimeSinceTheFirstAnswerCountsAsLasting) {
  auto now = RestartBackoff::Clock::time_point{} + 1h;
  RestartBackoff backoff(1s, 30s, [&now] { return now; });
  EXPECT_EQ(backoff.failed(), 1s);
  backoff.runStarted();
  now += 40s;  // a slow start
  backoff.answered();
  now += 29s;
  EXPECT_EQ(backoff.failed(), 2s);
  backoff.runStarted();
  backoff.answered();
  now += 30s;
  backoff.answered();  // later answers do not move the start
  EXPECT_EQ(backoff.failed(), 1s);
}
