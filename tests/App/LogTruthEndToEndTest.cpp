// What the built program writes to its log about ordinary events: a start and a quit are no
// error, and a device change is one line however many channels there are.
#include "AudioUtility/PulseFixture.h"
#include "CommonHelpers/UuidRawValue.h"
#include "OtherMachine.h"
#include "PacedSpeech.h"
#include "RunningApplication.h"
#include "support/FreePort.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The lines of `output` at error level or above, one a line. The test machines have no ALSA
// sequencer: that the MIDI layer cannot start there is true and not what is checked.
std::string logTruthErrorLines(const QByteArray& output) {
  static const QRegularExpression errorLine(QStringLiteral(R"(\d\d:\d\d:\d\d\.\d{3} (error|critical) \[)"));
  std::string found;
  for (const auto& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
    if (!errorLine.match(line).hasMatch()) continue;
    if (line.contains(QStringLiteral("error [MIDI] Error starting device manager"))) continue;
    found += line.toStdString() + "\n";
  }
  return found;
}

}  // namespace

// Two speech channels through the helper and a subscription to another machine, started and
// quit as a person does, several times (what went wrong went wrong only at some starts): not
// one line at error level, and nothing is scheduled to reconnect once the quit began.
TEST(LogTruthApp, ANormalStartAndQuitWritesNoErrorLine) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource first(uniqueName(QStringLiteral("quorvel_truth_a_")).replace('-', '_'), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_truth_b_")).replace('-', '_'), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 30s));
  const auto port = freePort<QTcpServer>();
  OtherMachine sharer(QUuid::createUuid(), port);
  ASSERT_TRUE(sharer.listening(port));

  TemporaryHome home;
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Two and a feed"));
    for (const auto* source : {&first, &second}) {
      const auto device = *deviceNamed(source->name());
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = source->name();
      configuration.add(channel);
      configuration.assignInput(device, device.inputChannels.front(), channel.id);
    }
    CommunicationChannel feed(QUuid::createUuid());
    feed.name = QStringLiteral("Feed");
    NetworkChannelSource remote(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), port});
    remote.channelID = UuidRawValue::toText(sharer.stage.id);
    feed.source = remote;
    configuration.add(feed);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    RunningApp app(home.environment());
    ASSERT_TRUE(app.launched()) << app.output();
    ASSERT_TRUE(waitUntil([&] {
      return app.said("Network stream connected for Feed") && capturedByItsChannel(app.pid(), first.name(), true) &&
             capturedByItsChannel(app.pid(), second.name(), true);
    }, 120s)) << app.output();
    ASSERT_TRUE(waitUntil([&] { return app.said("Did configure 3 local channels") || app.said("Did configure 2 local channels"); },
                          60s))
        << app.output();
    ASSERT_TRUE(app.terminate()) << app.output();
    const QByteArray output = QByteArray::fromStdString(app.output());
    EXPECT_EQ(logTruthErrorLines(output), "") << app.output();
    const auto quitAt = output.indexOf("prepare for shutdown");
    ASSERT_GE(quitAt, 0) << app.output();
    EXPECT_FALSE(output.mid(quitAt).contains("Scheduling reconnection")) << app.output();
  }
}

// A device coming and going on the sound server with thousands of channels configured, nearly
// all without a device: each change is one line that says what changed, and only the two
// channels on that device are looked at.
TEST(LogTruthApp, ADeviceComingAndGoingIsOneLineEachWhateverTheChannelCount) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  constexpr int kWithoutDevice = 2000;
  const QString name = uniqueName(QStringLiteral("quorvel_truth_dev_")).replace('-', '_');
  TemporaryHome home;
  writeStoredSettings(home, [&](DataController& writer) {
    AudioDeviceDescriptor device;
    device.identifier = name;
    device.name = QStringLiteral("Not plugged in yet");
    device.inputChannels.emplace_back(0, std::nullopt, 0);
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Many"));
    for (int i = 1; i <= 2; ++i) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = QStringLiteral("On it %1").arg(i);
      LocalAudioSource source;
      source.device = device;
      source.channel = device.inputChannels.front();
      channel.source = source;
      configuration.add(channel);
    }
    for (int i = 0; i < kWithoutDevice; ++i) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = QStringLiteral("Spare %1").arg(i);
      channel.source = LocalAudioSource{};
      configuration.add(channel);
    }
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Channel 'On it 1' waits: ") && app.said("Channel 'On it 2' waits: "); },
                        120s))
      << app.output();

  const auto before = app.outputSize();
  {
    PipeSource source(name, 1, 16000);
    ASSERT_TRUE(source.loaded());
    ASSERT_TRUE(waitUntil([&] { return app.outputSince(before).contains("2 channels on them, 2 relinked"); }, 120s))
        << app.outputSince(before).toStdString();
  }
  ASSERT_TRUE(waitUntil([&] { return app.outputSince(before).contains("went, 0 changed); 2 channels on them, 0 relinked"); },
                        120s))
      << app.outputSince(before).toStdString();
  const QByteArray output = app.outputSince(before);
  EXPECT_EQ(output.count("Device for channel"), 0);
  // The two channels on it are missing their device again, and they only.
  EXPECT_TRUE(output.contains("Channels whose device is not connected (2): ")) << output.toStdString();
  // Other tests' devices may come and go meanwhile (a line each); one line per channel would
  // be thousands.
  EXPECT_LT(output.count('\n'), 300) << output.toStdString();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The sound server is killed and started again under a running helper channel, twice. That is
// the server's doing: while it is gone the channel says the server cannot be reached (not that
// its device is missing), nothing is logged as an error or as a helper ending unexpectedly,
// each time the channel starts again after the first delay (a charged back-off would double
// it the second time), and it comes back and hears again. The server is the test's own.
TEST(LogTruthApp, ASoundServerRestartIsNoFailureOfTheChannelAndNoError) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PrivateSoundServer server;
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  ASSERT_TRUE(server.start());
  const QString name = uniqueName(QStringLiteral("quorvel_truth_restart_")).replace('-', '_');
  std::optional<PipeSource> source;
  source.emplace(name, 1, 16000);
  ASSERT_TRUE(source->loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(name).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&*source}, SpeechEngine::apple());
  ASSERT_EQ(channels.size(), 1u);
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  env.insert(QStringLiteral("PULSE_SERVER"), server.address());
  const auto heard = [&] {
    int count = 0;
    for (const auto& entry : readEcho(echo)) {
      count += entry.channel == channels[0].id && entry.text.contains(QStringLiteral("forward")) &&
               entry.text.contains(QStringLiteral("meters"));
    }
    return count;
  };

  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(speakCommandUntil(*source, [&] { return heard() > 0; })) << app.output();

  const auto firstKill = app.outputSize();
  const std::string waits = "Channel '" + channels[0].name.toStdString() + "' waits: The audio server cannot be reached";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const auto before = app.outputSize();
    const auto saidSince = [&](const std::string& text) { return app.outputSince(before).contains(text.c_str()); };
    ASSERT_GT(server.pid(), 0);
    ::kill(static_cast<pid_t>(server.pid()), SIGKILL);
    server.stop();
    source.reset();
    ASSERT_TRUE(waitUntil([&] { return saidSince(waits); }, 60s)) << app.outputSince(before).toStdString();
    ASSERT_TRUE(server.start());
    source.emplace(name, 1, 16000);
    ASSERT_TRUE(source->loaded());
    const int earlier = heard();
    ASSERT_TRUE(speakCommandUntil(*source, [&] { return heard() > earlier; })) << app.outputSince(before).toStdString();
  }

  const QByteArray since = app.outputSince(firstKill);
  EXPECT_EQ(logTruthErrorLines(since), "") << since.toStdString();
  EXPECT_FALSE(since.contains("ended unexpectedly")) << since.toStdString();
  EXPECT_FALSE(since.contains("ended on its own")) << since.toStdString();
  EXPECT_FALSE(since.contains("No device with identifier")) << since.toStdString();
  // Every start after the server went waits the first delay, however often it went.
  static const QRegularExpression delay(QStringLiteral("starting again in (\\d+) ms"));
  int restarts = 0;
  for (auto it = delay.globalMatch(QString::fromUtf8(since)); it.hasNext(); ++restarts) {
    EXPECT_EQ(it.next().captured(1).toStdString(), "1000") << since.toStdString();
  }
  EXPECT_GE(restarts, 2) << since.toStdString();
  EXPECT_TRUE(app.terminate()) << app.output();
}
