// The audio server missing, going away and coming back; and what a real server
// cannot produce (a device without input channels), with a fake device layer.
#include "AudioUtility/AudioCaptureHub.h"
#include "AudioUtility/AudioInput.h"
#include "AudioUtility/AudioInputFinder.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(AudioServerLossTest, FinderIsEmptyWithoutAServerAndRefillsWhenItReturns) {
  test::PrivateSoundServer server({QStringLiteral("module-null-source source_name=qv_private_source")});
  auto system = std::make_shared<PulseAudioSystem>("QuorvelTest", server.address().toStdString());
  AudioInputFinder finder(system);
  ASSERT_TRUE(test::waitUntil([&] { return !finder.serverReachable(); }, 10s)) << "no server: said so";
  EXPECT_TRUE(finder.devices().empty());
  auto hub = [&] {
    static ActorRuntime runtime(1);
    return AudioCaptureHub::create(runtime, system);
  }();
  auto refused = hub->startStreamAndWait("qv_private_source", 0, 16, false, *AudioFormat::make(AudioSampleType::int16, 16000, 1));
  ASSERT_FALSE(refused);
  // Not a missing device: nobody can tell while the server does not answer.
  EXPECT_EQ(refused.error().kind(), AudioInputError::Kind::serverUnreachable);
  EXPECT_EQ(refused.error().description(), "The audio server cannot be reached");
  const auto own = AudioInput::create("qv_private_source", system);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().kind(), AudioInputError::Kind::serverUnreachable);

  auto listsSource = [&] {
    return finder.devices().size() == 1 && finder.devices()[0].identifier == "qv_private_source";
  };
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(test::waitUntil(listsSource, 10s));
  EXPECT_TRUE(finder.serverReachable());
  server.stop();
  ASSERT_TRUE(test::waitUntil([&] { return finder.devices().empty(); }, 10s));
  EXPECT_TRUE(test::waitUntil([&] { return !finder.serverReachable(); }, 10s));
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(test::waitUntil(listsSource, 10s));
  EXPECT_TRUE(finder.serverReachable());
}

// The first read is announced even when it finds nothing, so whoever waits for it learns that
// a device is missing instead of waiting on; before it, the finder says it has not listed yet.
TEST(AudioServerLossTest, TheFirstReadIsAnnouncedEvenWhenItFindsNoInput) {
  for (const bool withSource : {false, true}) {
    SCOPED_TRACE(withSource ? "one source" : "no source");
    test::PrivateSoundServer server(withSource ? QStringList{QStringLiteral("module-null-source source_name=qv_first_read")}
                                               : QStringList{});
    ASSERT_TRUE(server.start());
    auto system = std::make_shared<PulseAudioSystem>("QuorvelTest", server.address().toStdString());
    AudioInputFinder finder(system);
    QSignalSpy changes(&finder, &AudioInputFinder::devicesChanged);
    EXPECT_FALSE(finder.listed());  // the answer is applied on this thread, which has not turned yet
    ASSERT_TRUE(test::waitUntil([&] { return finder.listed(); }, 10s));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(finder.serverReachable());
    ASSERT_EQ(finder.devices().size(), withSource ? 1u : 0u);
    if (withSource) EXPECT_EQ(finder.devices()[0].identifier, QStringLiteral("qv_first_read"));
  }
}

// A server that is there but hangs (stopped) leaves a request unanswered: once libpulse gives
// up on it, the server counts as unavailable, not as one without devices, and once it runs
// again the finder lists its devices by itself, with no device event to prompt it.
TEST(AudioServerLossTest, AServerThatHangsIsUnavailableUntilItAnswersAgain) {
  test::PrivateSoundServer server({QStringLiteral("module-null-source source_name=qv_hanging_source")});
  ASSERT_TRUE(server.start());
  auto system = std::make_shared<PulseAudioSystem>("QuorvelTest", server.address().toStdString());
  AudioInputFinder finder(system);
  auto listsSource = [&] {
    return finder.serverReachable() && finder.devices().size() == 1 &&
           finder.devices()[0].identifier == "qv_hanging_source";
  };
  ASSERT_TRUE(test::waitUntil(listsSource, 10s));

  const auto pid = static_cast<pid_t>(server.pid());
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSTOP);
  // Whatever fails below, the server runs again before it is stopped for good.
  struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{pid};
  finder.refreshInputs();
  // libpulse gives a request 30 s.
  ASSERT_TRUE(test::waitUntil([&] { return !finder.serverReachable(); }, 90s));
  EXPECT_TRUE(finder.devices().empty());
  EXPECT_FALSE(system->isConnected());
  EXPECT_FALSE(AudioInput::create("qv_hanging_source", system)) << "no device while the server does not answer";

  ::kill(pid, SIGCONT);
  EXPECT_TRUE(test::waitUntil(listsSource, 30s));
  EXPECT_TRUE(system->isConnected());
}

// A device layer that lists what the test says and counts capture requests.
class FakeAudioSystem : public AudioSystem {
 public:
  std::vector<CaptureDeviceInfo> devices;
  int captureRequests = 0;
  std::vector<CaptureDeviceInfo> captureDevices() override { return devices; }
  bool isConnected() const override { return true; }
  tl::expected<std::unique_ptr<CaptureSession>, QString> startCapture(const QString&, const CaptureSettings&,
                                                                        CaptureHandlers) override {
    ++captureRequests;
    return tl::unexpected(QStringLiteral("not in this test"));
  }
  std::unique_ptr<DeviceChangeSubscription> subscribeDeviceChanges(std::function<void()>) override {
    return std::make_unique<DeviceChangeSubscription>();
  }
};

TEST(AudioCaptureRefusalTest, DeviceWithoutInputChannelsIsRefusedBeforeTheServer) {
  auto system = std::make_shared<FakeAudioSystem>();
  system->devices.push_back(CaptureDeviceInfo{"silent", "Output Only", "", {}, {CaptureStreamLayout{{"L", "R"}}}, 48000});
  ActorRuntime runtime(1);
  auto hub = AudioCaptureHub::create(runtime, system);
  auto result = hub->startStreamAndWait("silent", 0, 16, false, *AudioFormat::make(AudioSampleType::int16, 16000, 1));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), AudioInputError::Kind::invalidChannelCount);
  EXPECT_EQ(result.error().description(), "Device 'Output Only' reported no input channels");
  EXPECT_EQ(hub->capturedDeviceCount(), 0u);

  auto input = AudioInput::create("silent", system);
  ASSERT_TRUE(input);
  auto started = (*input)->start(16, false);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), AudioInputError::Kind::invalidChannelCount);

  // Layouts the capture chain cannot carry are refused too.
  system->devices[0].inputStreams.push_back(CaptureStreamLayout{{"Mono"}});
  auto layout = hub->startStreamAndWait("silent", 0, 24, false, *AudioFormat::make(AudioSampleType::int16, 16000, 1));
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().kind(), AudioInputError::Kind::captureFailed);
  EXPECT_EQ(system->captureRequests, 0);

  EXPECT_EQ(AudioInput::create(std::nullopt, system)->start(16, false).error().detail(), "No device available");
}

}  // namespace
}  // namespace quorvel
