// The audio server missing, going away and coming back; and what a real server
// cannot produce (a device without input channels), with a fake device layer.
#include "AudioUtility/AudioCaptureHub.h"
#include "AudioUtility/AudioInput.h"
#include "AudioUtility/AudioInputFinder.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A PulseAudio server of this test alone, with one null source.
class PrivateServer {
 public:
  explicit PrivateServer(const QString& dir) : socket_(dir + "/native"), runtime_(dir + "/runtime") {
    QDir().mkpath(runtime_);
    QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  ~PrivateServer() { stop(); }
  QString address() const { return "unix:" + socket_; }
  bool start() {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_);
    env.remove("PULSE_SERVER");
    process_.setProcessEnvironment(env);
    process_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                  "--log-target=stderr", "--load=module-native-protocol-unix socket=" + socket_,
                                  "--load=module-null-source source_name=qv_private_source"});
    return process_.waitForStarted(5000) && test::waitUntil([&] { return QFile::exists(socket_); }, 10s);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
    QFile::remove(socket_);
  }

 private:
  QString socket_;
  QString runtime_;
  QProcess process_;
};

TEST(AudioServerLossTest, FinderIsEmptyWithoutAServerAndRefillsWhenItReturns) {
  QTemporaryDir dir;
  PrivateServer server(dir.path());
  auto system = std::make_shared<PulseAudioSystem>("QuorvelTest", server.address().toStdString());
  AudioInputFinder finder(system);
  test::spinEventLoop(200ms);
  EXPECT_TRUE(finder.devices().empty());
  auto hub = [&] {
    static ActorRuntime runtime(1);
    return AudioCaptureHub::create(runtime, system);
  }();
  auto refused = hub->startStreamAndWait("qv_private_source", 0, 16, false, *AudioFormat::make(AudioSampleType::int16, 16000, 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AudioInputError::Kind::noDevice);

  auto listsSource = [&] {
    return finder.devices().size() == 1 && finder.devices()[0].identifier == "qv_private_source";
  };
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(test::waitUntil(listsSource, 10s));
  server.stop();
  ASSERT_TRUE(test::waitUntil([&] { return finder.devices().empty(); }, 10s));
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(test::waitUntil(listsSource, 10s));
}

// A device layer that lists what the test says and counts capture requests.
class FakeAudioSystem : public AudioSystem {
 public:
  std::vector<CaptureDeviceInfo> devices;
  int captureRequests = 0;
  std::vector<CaptureDeviceInfo> captureDevices() override { return devices; }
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
