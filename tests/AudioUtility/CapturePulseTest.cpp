// Capture against the real PulseAudio server of the test run, with virtual
// pipe sources that the tests feed.
#include "AudioUtility/AudioCaptureHub.h"
#include "AudioUtility/AudioInput.h"
#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/AudioLevelMeter.h"
#include "AudioUtility/SharedAudioInput.h"
#include "CommonHelpers/MainThread.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "PulseFixture.h"
#include "SignalAnalysis.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

const AudioFormat kFloat16k = *AudioFormat::make(AudioSampleType::float32, 16000, 1);
const AudioFormat kInt16k = *AudioFormat::make(AudioSampleType::int16, 16000, 1);

struct Collected {
  std::vector<float> samples;
  int stops = 0;
  bool ended = false;
  std::optional<AudioFormat> format;
};

// Reads a subscription until `wanted` samples, the end, or the timeout.
Collected collect(AudioSubscription& subscription, std::size_t wanted, std::chrono::milliseconds timeout = 20s) {
  Collected out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.samples.size() < wanted && std::chrono::steady_clock::now() < deadline) {
    auto payload = subscription.stream().waitNext(50ms);
    if (!payload) {
      if (subscription.stream().atEnd()) {
        out.ended = true;
        break;
      }
      continue;
    }
    if (std::holds_alternative<AudioInputStop>(*payload)) {
      ++out.stops;
      continue;
    }
    const auto& buffer = std::get<AudioPcmBuffer>(*payload);
    out.format = buffer.format();
    for (std::uint32_t f = 0; f < buffer.frameLength(); ++f) out.samples.push_back(buffer.sampleAsFloat(f, 0));
  }
  return out;
}

class CapturePulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
    system_ = PulseAudioSystem::shared();
    hub_ = AudioCaptureHub::create(runtime_, system_);
  }
  QString sourceName(const char* base) { return test::uniqueName(QString::fromLatin1(base)).replace('-', '_'); }

  ActorRuntime runtime_{2};
  std::shared_ptr<AudioSystem> system_;
  std::shared_ptr<AudioCaptureHub> hub_;
};

TEST_F(CapturePulseTest, FinderListsASourceOnceWithItsChannelsAndDropsItOnUnload) {
  AudioInputFinder finder(system_);
  QSignalSpy changes(&finder, &AudioInputFinder::devicesChanged);
  test::spinEventLoop(300ms);
  for (const auto& device : finder.devices()) EXPECT_FALSE(device.identifier.endsWith(".monitor")) << "monitors are not inputs";
  changes.clear();

  const QString name = sourceName("qv_finder");
  // Other tests load sources on the same sound server meanwhile: only the changes that concern
  // this source are counted.
  auto entry = [&]() -> std::optional<AudioDeviceDescriptor> {
    for (const auto& d : finder.devices()) {
      if (d.identifier == name) return d;
    }
    return std::nullopt;
  };
  std::optional<AudioDeviceDescriptor> shown;
  int changesOfThisSource = 0;
  QObject::connect(&finder, &AudioInputFinder::devicesChanged, &finder, [&] {
    if (const auto now = entry(); now != shown) {
      shown = now;
      ++changesOfThisSource;
    }
  });
  test::PipeSource source(name, 3, 48000, QStringLiteral("QvFinderDevice"));
  ASSERT_TRUE(source.loaded());
  auto present = [&] {
    return std::count_if(finder.devices().begin(), finder.devices().end(),
                         [&](const auto& d) { return d.identifier == name; });
  };
  ASSERT_TRUE(test::waitUntil([&] { return present() == 1; }));
  test::spinEventLoop(300ms);  // any further refreshes of the burst
  EXPECT_GE(changes.count(), 1);
  EXPECT_EQ(changesOfThisSource, 1) << "the source appears once, whole";
  // A copy: the finder replaces its list when the source goes away below.
  const auto device = *std::find_if(finder.devices().begin(), finder.devices().end(),
                                    [&](const auto& d) { return d.identifier == name; });
  EXPECT_EQ(device.name, "QvFinderDevice");
  EXPECT_EQ(device.inputChannels.size(), 3u);
  EXPECT_EQ(finder.deviceInputs().size(), [&] {
    std::size_t n = 0;
    for (const auto& d : finder.devices()) n += d.inputChannels.size();
    return n;
  }());
  EXPECT_TRUE(finder.isAvailable(AudioDeviceDescriptor{name, QStringLiteral("renamed"), {}, {}, {}}));

  source.unload();
  ASSERT_TRUE(test::waitUntil([&] { return present() == 0; }));
  EXPECT_FALSE(finder.isAvailable(device));
}

// Two consumers of different channels share one record stream; each gets its
// own channel in its own format; a 1 kHz sine keeps frequency and level.
TEST_F(CapturePulseTest, TwoConsumersShareOneRecordStreamAndGetTheirOwnChannel) {
  const QString name = sourceName("qv_hub");
  test::PipeSource source(name, 2, 48000);
  ASSERT_TRUE(source.loaded());

  auto left = hub_->startStreamAndWait(name, 0, 16, false, kFloat16k);
  ASSERT_TRUE(left) << left.error().description().toStdString();
  // A different layout asked by the second consumer does not change the running capture.
  auto right = hub_->startStreamAndWait(name, 1, 32, true, kInt16k);
  ASSERT_TRUE(right) << right.error().description().toStdString();
  EXPECT_EQ(hub_->capturesStarted(), 1u);
  EXPECT_EQ(test::recordStreamsFrom(name), 1);

  source.write(test::sineFrames(48000, 1.5, 1000, {0.5, 0.1}));
  const auto a = collect(**left, 16000);
  const auto b = collect(**right, 16000);
  ASSERT_GE(a.samples.size(), 16000u);
  ASSERT_GE(b.samples.size(), 16000u);
  EXPECT_EQ(a.format, kFloat16k);
  EXPECT_EQ(b.format, kInt16k);
  const std::span<const float> sa(a.samples.data() + 800, 15000), sb(b.samples.data() + 800, 15000);
  EXPECT_NEAR(test::frequency(sa, 16000), 1000, 2);
  EXPECT_NEAR(test::rms(sa), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(test::frequency(sb, 16000), 1000, 2);
  EXPECT_NEAR(test::rms(sb), 0.1 / std::sqrt(2.0), 0.005);

  // The second-to-last leaving keeps the capture; the last leaving stops it.
  left->reset();
  test::spinEventLoop(100ms);
  EXPECT_EQ(hub_->subscriberCount(name), 1u);
  EXPECT_EQ(test::recordStreamsFrom(name), 1);
  right->reset();
  ASSERT_TRUE(test::waitUntil([&] { return hub_->capturedDeviceCount() == 0 && test::recordStreamsFrom(name) == 0; }));

  // A new subscriber opens a new capture.
  auto again = hub_->startStreamAndWait(name, 0, 16, false, kFloat16k);
  ASSERT_TRUE(again);
  EXPECT_EQ(hub_->capturesStarted(), 2u);
}

// A capture opened while its source is already delivering gets the layout with its very first
// buffer: the server may deliver before the opener has woken, and a buffer of unknown layout
// would be dropped (the first words after a channel comes back).
TEST_F(CapturePulseTest, ACaptureOfABusySourceKnowsItsLayoutFromTheFirstBuffer) {
  const QString name = sourceName("qv_busy");
  test::PipeSource source(name, 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(test::waitUntil([&] {
    const auto devices = system_->captureDevices();
    return std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uniqueID == name; });
  }));
  struct Counts {
    std::atomic<int> known{0};
    std::atomic<int> unknown{0};
  };
  int known = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A burst is on its way through the source when the capture opens (or already gone).
    source.write(test::sineFrames(16000, 0.3, 440, {0.5}));
    auto counts = std::make_shared<Counts>();
    CaptureHandlers handlers;
    handlers.onSampleBuffer = [counts](const CaptureSampleBuffer& buffer) {
      ++(buffer.format ? counts->known : counts->unknown);
    };
    auto session = system_->startCapture(name, CaptureSettings{}, handlers);
    ASSERT_TRUE(session) << session.error().toStdString();
    test::spinEventLoop(200ms);
    (*session)->stop();
    EXPECT_EQ(counts->unknown.load(), 0) << "attempt " << attempt;
    known += counts->known;
  }
  EXPECT_GT(known, 0);
}

// A source that delivers every 10 ms (it runs at the latency its most demanding client
// asks for) reaches the handlers with every sample in order, and the last part, after which
// the source falls quiet, is not held back. How the pieces are gathered depends on when they
// come; CaptureBatchTest drives that on a hand-moved clock.
TEST_F(CapturePulseTest, SmallPiecesFromTheSourceArriveInOrderWithNothingHeldBack) {
  const QString name = sourceName("qv_pieces");
  test::PipeSource source(name, 1, 16000);
  ASSERT_TRUE(source.loaded());
  struct Seen {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
  };
  auto seen = std::make_shared<Seen>();
  CaptureHandlers handlers;
  handlers.onSampleBuffer = [seen](const CaptureSampleBuffer& buffer) {
    const auto* first = reinterpret_cast<const std::int16_t*>(buffer.data);
    std::lock_guard lock(seen->mutex);
    seen->samples.insert(seen->samples.end(), first, first + buffer.byteCount / sizeof(std::int16_t));
  };
  auto session = system_->startCapture(name, CaptureSettings{}, handlers);
  ASSERT_TRUE(session) << session.error().toStdString();

  // 1.025 s: 25 whole 40 ms buffers and 25 ms over, which only the pause after it hands on.
  std::vector<std::int16_t> ramp(16400);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i % 20000 + 1);
  source.writePaced(ramp, 160, 10ms);
  ASSERT_TRUE(test::waitUntil(
      [&] {
        std::lock_guard lock(seen->mutex);
        return seen->samples.size() >= ramp.size();
      }));
  (*session)->stop();
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->samples, ramp);
}

// A capture asked for as soon as the connection is made waits for the handshake under way
// instead of finding the server unavailable.
TEST_F(CapturePulseTest, ACaptureAskedForAtStartUpWaitsForTheServer) {
  const QString name = sourceName("qv_early");
  test::PipeSource source(name, 1, 16000);
  ASSERT_TRUE(source.loaded());
  PulseAudioSystem justStarted("QuorvelTest");
  auto session = justStarted.startCapture(name, CaptureSettings{}, CaptureHandlers{});
  ASSERT_TRUE(session) << session.error().toStdString();
  (*session)->stop();
}

TEST_F(CapturePulseTest, UnloadedDeviceSendsStopThenEndToEveryConsumer) {
  const QString name = sourceName("qv_unload");
  test::PipeSource source(name, 1, 16000);
  auto first = hub_->startStreamAndWait(name, 0, 16, false, kInt16k);
  auto second = hub_->startStreamAndWait(name, 0, 16, false, kFloat16k);
  ASSERT_TRUE(first && second);
  source.write(test::sineFrames(16000, 0.2, 440, {0.3}));
  EXPECT_GT(collect(**first, 1000).samples.size(), 0u);

  source.unload();
  for (auto* subscription : {first->get(), second->get()}) {
    const auto rest = collect(*subscription, SIZE_MAX);  // ends at the stream's end
    EXPECT_EQ(rest.stops, 1);
    EXPECT_TRUE(rest.ended);
  }
  ASSERT_TRUE(test::waitUntil([&] { return hub_->capturedDeviceCount() == 0; }));
}

TEST_F(CapturePulseTest, UnknownDeviceAndMissingChannel) {
  auto missing = hub_->startStreamAndWait(QStringLiteral("qv_no_such_source"), 0, 16, false, kInt16k);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AudioInputError::Kind::noDevice);
  EXPECT_EQ(missing.error().description(), "No device with identifier: qv_no_such_source");
  EXPECT_EQ(hub_->capturedDeviceCount(), 0u);

  const QString name = sourceName("qv_range");
  test::PipeSource source(name, 2, 16000);
  auto beyond = hub_->startStreamAndWait(name, 2, 16, false, kInt16k);  // channels are 0 and 1
  ASSERT_TRUE(beyond);
  source.write(test::sineFrames(16000, 0.3, 440, {0.3, 0.3}));
  ASSERT_TRUE(test::waitUntil([&] { return (*beyond)->stream().size() >= 2; }));
  const auto got = collect(**beyond, 1, 300ms);
  EXPECT_TRUE(got.samples.empty());
  EXPECT_GE(got.stops, 2);  // one with every buffer
  EXPECT_EQ(hub_->subscriberCount(name), 1u);  // still registered until it leaves
}

TEST_F(CapturePulseTest, AudioInputHandsOutAllChannelsAndEndsWhenTheDeviceGoes) {
  const QString name = sourceName("qv_input");
  test::PipeSource source(name, 2, 48000);
  auto input = AudioInput::create(name, system_);
  ASSERT_TRUE(input);
  auto subscription = (*input)->start(16, false);
  ASSERT_TRUE(subscription);
  EXPECT_EQ(test::recordStreamsFrom(name), 1);
  source.write(test::sineFrames(48000, 0.2, 1000, {0.5, 0.25}));
  auto payload = (*subscription)->stream().waitNext(20s);
  ASSERT_TRUE(payload && std::holds_alternative<AudioPcmBuffer>(*payload));
  const auto& buffer = std::get<AudioPcmBuffer>(*payload);
  EXPECT_EQ(buffer.format(), *AudioFormat::make(AudioSampleType::int16, 48000, 2));

  source.unload();
  const auto rest = collect(**subscription, SIZE_MAX);  // ends at the stream's end
  EXPECT_EQ(rest.stops, 1);
  EXPECT_TRUE(rest.ended);
  EXPECT_FALSE(AudioInput::create(name, system_));  // gone: noDevice
}

TEST_F(CapturePulseTest, DroppingAnAudioInputStreamStopsItsCapture) {
  const QString name = sourceName("qv_drop");
  test::PipeSource source(name, 1, 16000);
  auto input = AudioInput::create(name, system_);
  ASSERT_TRUE(input);
  auto subscription = (*input)->start(32, true);
  ASSERT_TRUE(subscription);
  EXPECT_EQ(test::recordStreamsFrom(name), 1);
  subscription->reset();
  EXPECT_EQ(test::recordStreamsFrom(name), 0);
  (*input)->stop();  // again: nothing left to stop
}

TEST_F(CapturePulseTest, SharedInputsOfTwoChannelsShareOneCapture) {
  const QString name = sourceName("qv_shared");
  test::PipeSource source(name, 2, 48000);
  SharedAudioInput left(name, 0, hub_);
  left.stop();  // before start: nothing
  auto rightInput = std::make_unique<SharedAudioInput>(name, 1, hub_);
  auto a = left.startAndWait(16, false, kInt16k);
  auto b = rightInput->startAndWait(16, false, kInt16k);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(test::recordStreamsFrom(name), 1);

  rightInput->stop();
  rightInput.reset();  // a second removal request changes nothing
  ASSERT_TRUE(test::waitUntil([&] { return hub_->subscriberCount(name) == 1; }));
  source.write(test::sineFrames(48000, 0.5, 1000, {0.5, 0.1}));
  EXPECT_GE(collect(**a, 4000).samples.size(), 4000u);
}

TEST_F(CapturePulseTest, MeterReportsOnTheMainThreadThroughTheSharedCapture) {
  const QString name = sourceName("qv_meter");
  test::PipeSource source(name, 1, 48000);
  auto listener = hub_->startStreamAndWait(name, 0, 16, false, kInt16k);  // another consumer already capturing
  ASSERT_TRUE(listener);
  auto meter = AudioLevelMeter::create(name, 0, hub_, runtime_);
  std::vector<LevelSnapshot> reports;
  bool offMainThread = false;
  meter->startMonitoring([&](const LevelSnapshot& s) {
    offMainThread |= !isMainThread();
    reports.push_back(s);
  });
  ASSERT_TRUE(test::waitUntil([&] { return hub_->subscriberCount(name) == 2; }));
  EXPECT_EQ(test::recordStreamsFrom(name), 1);

  source.write(test::sineFrames(48000, 1.0, 1000, {0.3}));
  ASSERT_TRUE(test::waitUntil([&] {
    return std::any_of(reports.begin(), reports.end(), [](const auto& s) { return s.signalStatus == SignalStatus::optimal; });
  }));
  EXPECT_FALSE(offMainThread);
  const auto loud = *std::find_if(reports.begin(), reports.end(), [](const auto& s) { return s.signalStatus == SignalStatus::optimal; });
  EXPECT_NEAR(loud.peakDBFS, 20 * std::log10(0.3), 1.0);

  std::atomic<bool> stopped = false;
  meter->stopMonitoring([&] { stopped = true; });
  ASSERT_TRUE(test::waitUntil([&] { return stopped.load() && hub_->subscriberCount(name) == 1; }));
}

}  // namespace
}  // namespace quorvel
