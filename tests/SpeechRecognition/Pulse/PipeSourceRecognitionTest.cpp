/*
 * Runs speech recognition end to end on PulseAudio pipe sources, once per engine or device layout.
 * Each run creates its own source where one is needed, starts a recognizer on it and reads the
 * returned stream until a final result or an error. One test feeds a recorded command and checks
 * the text; the others ask for a device or channel that does not exist and check the error. A
 * source must be listed by the audio system before the recognizer starts, and recording before
 * speech is written.
 */
#include "AudioUtility/AudioDeviceProperties.h"
#include "AudioUtility/PulseFixture.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechRecognition/SpeechTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Appends zero samples at the 16000 Hz the sources are opened with: 1.5 s adds 24000 of them.
std::vector<int16_t> withSilence(std::vector<int16_t> samples, double seconds) {
  samples.resize(samples.size() + static_cast<std::size_t>(seconds * 16000), 0);
  return samples;
}

// Builds interleaved frames with the speech in one channel and zeros in the rest. With 2 channels
// and channel 1, samples 0 and 1 land at indexes 1 and 3, while 0 and 2 stay silent.
std::vector<int16_t> spreadToChannel(const std::vector<int16_t>& mono, int channels, int channel) {
  std::vector<int16_t> frames(mono.size() * channels, 0);
  for (std::size_t i = 0; i < mono.size(); ++i) frames[i * channels + channel] = mono[i];
  return frames;
}

}  // namespace

// Both engines hear the recording through a real capture device: the in-process one
// through the shared capture hub, the older one through its own capture of a
// two-channel device, from its second channel.
TEST(SpeechFromPulseAudio, PipeSourceDecodesTheRecordedCommand) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  ActorRuntime runtime(2);
  auto environment = SpeechRecognizerEnvironment::make(runtime, nullptr);
  environment->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
  const auto speech = withSilence(readSamples(goForwardRawPath()), 1.5);

  struct Case {
    SpeechEngine engine;
    int channels;
    int channel;
  };
  for (const auto& c : {Case{SpeechEngine::apple26(true), 1, 0}, Case{SpeechEngine::apple(), 2, 1}}) {
    SCOPED_TRACE(c.engine.name().toStdString());
    PipeSource source(uniqueName("quorvel_speech_"), c.channels, 16000);
    ASSERT_TRUE(source.loaded());
    // As the application does, start channels for devices the audio system lists.
    ASSERT_TRUE(waitUntil([&] {
      return AudioDeviceProperties::captureDevice(*PulseAudioSystem::shared(), source.name()).has_value();
    }));
    auto recognizer = makeSpeechRecognizer(c.engine, environment);
    auto stream = await(runtime, recognizer->start(SpeechRecognizerConfiguration(source.name(), c.channel,
                                                                                 QString("en_US"), c.engine)));
    ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
    // Speak once the capture is recording.
    ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) == 1; }));
    // In the two-channel case the speech is in channel 1 only, so an engine that read channel 0
    // would hear nothing but zeros.
    source.write(spreadToChannel(speech, c.channels, c.channel));

    std::vector<SpeechRecognizerResult> results;
    // Each poll drains whatever the stream has ready and keeps it, until the newest result is no
    // longer in progress. Results gather across polls, so the first partial one is still there to
    // check below.
    ASSERT_TRUE(waitUntil([&] {
      while (auto next = (*stream)->tryNext()) results.push_back(*next);
      return !results.empty() && !results.back().inProgress;
    }, std::chrono::seconds(30)));
    EXPECT_TRUE(results.front().inProgress);
    EXPECT_EQ(results.back().text, "go forward ten meters");
    await(runtime, recognizer->stop());
    EXPECT_TRUE((*stream)->isFinished());
    // Polled, as the record stream may disappear from the server a little after stop() returns.
    EXPECT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) == 0; })) << "capture stops with the run";
  }
}

// For both engines start() itself succeeds even though the device is unknown; the failure arrives
// through the stream, which then ends. Callers therefore have to read the stream to learn of it.
TEST(SpeechFromPulseAudio, MissingDeviceEndsTheRunWithTheError) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  ActorRuntime runtime(2);
  auto environment = SpeechRecognizerEnvironment::make(runtime, nullptr);
  environment->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
  for (const auto& engine : {SpeechEngine::apple26(true), SpeechEngine::apple()}) {
    SCOPED_TRACE(engine.name().toStdString());
    auto recognizer = makeSpeechRecognizer(engine, environment);
    auto stream = await(runtime, recognizer->start(
                                     SpeechRecognizerConfiguration("no-such-source", 0, QString("en_US"), engine)));
    ASSERT_TRUE(stream.has_value());
    const auto collected = collect(**stream, std::chrono::seconds(10));
    EXPECT_TRUE(collected.ended);
    ASSERT_TRUE(collected.error.has_value());
    EXPECT_EQ(collected.error->kind, SpeechRecognizerError::Kind::noDevice);
    // The detail carries the requested source name, so the error tells which device was missing.
    EXPECT_EQ(collected.error->detail, "no-such-source");
  }
}

// An input channel the device does not have ends the run with the error instead of
// listening to nothing for ever; no capture of the device stays open.
TEST(SpeechFromPulseAudio, MissingInputChannelEndsTheRunWithTheError) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  ActorRuntime runtime(2);
  auto environment = SpeechRecognizerEnvironment::make(runtime, nullptr);
  environment->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
  struct Case {
    SpeechEngine engine;
    int channels;
    int channel;
  };
  // Channels count from zero, so channel 1 of 1 and channel 2 of 2 are one past the end, and -1
  // lies below the range. Each engine gets two of these cases.
  for (const auto& c : {Case{SpeechEngine::apple(), 1, 1}, Case{SpeechEngine::apple26(true), 1, 1},
                        Case{SpeechEngine::apple(), 2, -1}, Case{SpeechEngine::apple26(true), 2, 2}}) {
    SCOPED_TRACE(c.engine.name().toStdString() + ": channel " + std::to_string(c.channel) + " of " +
                 std::to_string(c.channels));
    PipeSource source(uniqueName("quorvel_speech_channels_"), c.channels, 16000);
    ASSERT_TRUE(source.loaded());
    // Without this wait the run could fail because the device is not listed yet, instead of
    // because of its channel.
    ASSERT_TRUE(waitUntil([&] {
      return AudioDeviceProperties::captureDevice(*PulseAudioSystem::shared(), source.name()).has_value();
    }));
    auto recognizer = makeSpeechRecognizer(c.engine, environment);
    auto stream = await(runtime, recognizer->start(SpeechRecognizerConfiguration(source.name(), c.channel,
                                                                                 QString("en_US"), c.engine)));
    ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
    const auto collected = collect(**stream, std::chrono::seconds(10));
    EXPECT_TRUE(collected.ended);
    EXPECT_TRUE(collected.results.empty());
    ASSERT_TRUE(collected.error.has_value());
    EXPECT_EQ(collected.error->kind, SpeechRecognizerError::Kind::audioInputFailed);
    EXPECT_TRUE(collected.error->detail.contains("not available on device")) << collected.error->detail.toStdString();
    // Checked at once and before stop(): by the time the stream has ended with the error, the
    // capture must already be closed.
    EXPECT_EQ(recordStreamsFrom(source.name()), 0);
    // The run has already ended by itself here, and stop() must still complete.
    await(runtime, recognizer->stop());
  }
}
