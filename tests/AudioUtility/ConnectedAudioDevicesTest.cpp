#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/ConnectedAudioDevices.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "PulseFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

AudioDeviceDescriptor listed(const QString& identifier, std::vector<std::uint32_t> inputs) {
  AudioDeviceDescriptor device;
  device.identifier = identifier;
  for (auto input : inputs) device.inputChannels.emplace_back(input, std::nullopt, 0);
  return device;
}

}  // namespace

// Until the first list the server is asked; from then on the list answers, and a wait wakes
// only for its own device, for a change of the server's reachability, or at once when its
// device is listed already. A dropped wait never wakes.
TEST(ConnectedAudioDevices, AnswersFromTheListAndWakesOnlyThoseWhoseDeviceCame) {
  std::atomic<int> asked{0};
  auto devices = ConnectedAudioDevices::create([&](const QString&) -> std::optional<ConnectedAudioDevices::Inputs> {
    ++asked;
    return ConnectedAudioDevices::Inputs{7};
  });
  EXPECT_EQ(devices->inputs(QStringLiteral("a")), std::optional(ConnectedAudioDevices::Inputs{7}));
  EXPECT_EQ(asked, 1);

  int wokenA = 0, wokenB = 0, wokenDropped = 0;
  auto waitA = devices->waitFor(QStringLiteral("a"), [&] { ++wokenA; });
  auto waitB = devices->waitFor(QStringLiteral("b"), [&] { ++wokenB; });
  {
    auto dropped = devices->waitFor(QStringLiteral("a"), [&] { ++wokenDropped; });
  }
  EXPECT_EQ(devices->waiting(), 2u);
  // The first list wakes everybody: what they were told before it came from the server.
  devices->update({listed(QStringLiteral("a"), {0, 1})}, true);
  EXPECT_EQ(wokenA, 1);
  EXPECT_EQ(wokenB, 1);
  EXPECT_EQ(wokenDropped, 0);
  EXPECT_EQ(devices->inputs(QStringLiteral("a")), std::optional(ConnectedAudioDevices::Inputs{0, 1}));
  EXPECT_EQ(devices->inputs(QStringLiteral("b")), std::nullopt);
  EXPECT_EQ(asked, 1) << "the list answers, not the server";

  waitB = devices->waitFor(QStringLiteral("b"), [&] { ++wokenB; });
  devices->update({listed(QStringLiteral("a"), {0}), listed(QStringLiteral("c"), {0})}, true);
  EXPECT_EQ(wokenB, 1) << "other devices wake nobody waiting for b";
  devices->update({listed(QStringLiteral("b"), {0})}, true);
  EXPECT_EQ(wokenB, 2);
  EXPECT_EQ(devices->waiting(), 0u) << "a wake is once";

  // Listed already: woken at once, nothing kept.
  auto present = devices->waitFor(QStringLiteral("b"), [&] { ++wokenB; });
  EXPECT_EQ(wokenB, 3);
  EXPECT_FALSE(present);

  auto waitC = devices->waitFor(QStringLiteral("c"), [&] { ++wokenA; });
  devices->update({}, false);
  EXPECT_EQ(wokenA, 2) << "the server's loss is news for every wait";
  EXPECT_FALSE(devices->serverReachable());
}

// On the real sound server, through the application's device watch: a wait for a source that
// is not there wakes when the source is loaded, and its inputs are then listed.
TEST(ConnectedAudioDevices, AWaitWakesWhenTheSoundServerAddsTheDevice) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  AudioInputFinder finder(PulseAudioSystem::shared());
  auto devices = ConnectedAudioDevices::create();
  devices->follow(finder);
  // The first list wakes every wait, also one for a device that never comes.
  std::atomic<bool> firstList{false};
  auto first = devices->waitFor(QStringLiteral("qv_nothing_by_this_name"), [&] { firstList = true; });
  ASSERT_TRUE(test::waitUntil([&] { return firstList.load(); }));

  const QString name = test::uniqueName(QStringLiteral("qv_connected_")).replace('-', '_');
  std::atomic<bool> woken{false};
  auto wait = devices->waitFor(name, [&] { woken = true; });
  EXPECT_FALSE(woken);
  test::PipeSource source(name, 2, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(test::waitUntil([&] { return woken.load(); }));
  EXPECT_EQ(devices->inputs(name), std::optional(ConnectedAudioDevices::Inputs{0, 1}));

  source.unload();
  ASSERT_TRUE(test::waitUntil([&] { return devices->inputs(name) == std::nullopt; }));
}

// Asked from another thread to look again, the watch reads the sound server at once: the asker
// learns that a source went without waiting for the watch's own (later) news of it.
TEST(ConnectedAudioDevices, ALookAgainReadsTheSoundServerAtOnce) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  AudioInputFinder finder(PulseAudioSystem::shared());
  auto devices = ConnectedAudioDevices::create();
  devices->follow(finder);
  const QString name = test::uniqueName(QStringLiteral("qv_look_")).replace('-', '_');
  test::PipeSource source(name, 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(test::waitUntil([&] { return devices->inputs(name).has_value(); }));

  source.unload();
  std::atomic<bool> looked{false};
  std::optional<ConnectedAudioDevices::Inputs> seen{ConnectedAudioDevices::Inputs{0}};
  std::thread asker([&] {
    devices->lookAgain([&] {
      seen = devices->inputs(name);
      looked = true;
    });
  });
  asker.join();
  ASSERT_TRUE(test::waitUntil([&] { return looked.load(); }));
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_TRUE(devices->serverReachable());
}
