/*
 * Connects to a PulseAudio server, lists its sources and checks that the null sink's monitor is
 * among them. All of it runs on the test thread: callbacks fire only while iterateUntil turns the
 * main loop, so each asynchronous step is followed by a call to it.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the loop until `done` holds or the timeout passes.
bool iterateUntil(pa_mainloop* loop, const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The poll waits at most 50,000 microseconds (50 ms), so the deadline is looked at again even
    // when nothing arrives. If the loop fails, done still decides, since the condition may have
    // been met by then.
    if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
      return done();
  }
  return true;
}

}  // namespace

TEST(PulseAudioService, ListsTheNullSinkMonitor) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const std::string server = quorvel::test::serviceEnvironment("PULSE_SERVER");
  std::string sink = quorvel::test::serviceEnvironment("QUORVEL_TEST_PULSE_SINK");
  if (sink.empty()) sink = "quorvel_test_sink";

  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quorvel-service-test");
  ASSERT_GE(pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr), 0)
      << "PulseAudio: " << pa_strerror(pa_context_errno(context));

  const auto settled = [&] {
    const auto state = pa_context_get_state(context);
    // A failed or ended connection settles the wait too, instead of using up the ten seconds; the
    // check for READY below tells the two apart.
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  };
  ASSERT_TRUE(iterateUntil(loop, settled, std::chrono::seconds(10))) << "PulseAudio at " << server << " does not answer";
  ASSERT_EQ(pa_context_get_state(context), PA_CONTEXT_READY)
      << "PulseAudio at " << server << ": " << pa_strerror(pa_context_errno(context));

  std::vector<std::string> sources;
  pa_operation* listing = pa_context_get_source_info_list(
      context,
      [](pa_context*, const pa_source_info* info, int eol, void* names) {
        // Called once per source with eol at 0, then once more with a non-zero eol and no source.
        // The name is copied because info is valid only during the call.
        if (eol == 0 && info) static_cast<std::vector<std::string>*>(names)->push_back(info->name);
      },
      &sources);
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(iterateUntil(loop, [&] { return pa_operation_get_state(listing) != PA_OPERATION_RUNNING; },
                           std::chrono::seconds(10)));
  pa_operation_unref(listing);

  EXPECT_NE(std::find(sources.begin(), sources.end(), sink + ".monitor"), sources.end())
      << "the null sink's monitor source is missing";

  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
}
