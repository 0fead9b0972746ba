#include "HelperProcess.h"
#include "PipeAudioSource.h"

#include "support/HeldModel.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"

#include "speech_input.grpc.pb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <future>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// A recording with known words, from Debian's pocketsphinx-testdata.
constexpr const char* kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

struct CallOutcome {
  std::vector<speech_input::SpeechDataResponse> responses;  // keep-alives and model-ready notes aside
  int modelReadyNotes = 0;
  grpc::Status status;
};

// `untilSettled`: the call is cancelled once a transcription that is no longer in
// progress arrives (a live input never ends the call by itself).
std::future<CallOutcome> callSpeechData(int port, const std::string& device, const std::string& locale,
                                       int channel = 0, bool untilSettled = false) {
  return std::async(std::launch::async, [port, device, locale, channel, untilSettled] {
    auto stub = speech_input::SpeechInput::NewStub(
        grpc::CreateChannel("localhost:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 60s);
    speech_input::SpeechDataRequest request;
    request.set_audio_device_identifier(device);
    request.set_channel_index(channel);
    request.set_locale_identifier(locale);
    CallOutcome outcome;
    auto reader = stub->SpeechData(&context, request);
    speech_input::SpeechDataResponse response;
    while (reader->Read(&response)) {
      if (response.has_keep_alive()) continue;
      if (response.has_model_ready()) {
        if (outcome.responses.empty()) ++outcome.modelReadyNotes;
        else outcome.responses.push_back(response);  // out of place: after a result
        continue;
      }
      outcome.responses.push_back(response);
      if (untilSettled && response.has_transcription() && !response.transcription().in_progress()) {
        context.TryCancel();
        break;
      }
    }
    outcome.status = reader->Finish();
    return outcome;
  });
}

QStringList helperArguments(const char* engine) {
  return {"--port", "0", "--parent", QString::number(QCoreApplication::applicationPid()), "--speech-engine", engine};
}

TEST(HelperSpeechTest, StreamsTheTranscriptionOfARecordingPlayedIntoADevice) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  QFile recording(kGoForward);
  ASSERT_TRUE(recording.open(QIODevice::ReadOnly)) << "pocketsphinx-testdata is not installed";
  const QByteArray audio = recording.readAll();

  PipeAudioSource source(QStringLiteral("quorvel_helper_speech_%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(source.isLoaded());
  HelperProcess helper(helperArguments("apple"));
  const auto port = helper.waitForPort();
  ASSERT_TRUE(port) << helper.standardError().toStdString();

  auto outcome = callSpeechData(*port, source.name().toStdString(), "en_US", 0, true);
  ASSERT_TRUE(source.waitForRecorder()) << helper.standardError().toStdString();
  source.play(std::vector<char>(audio.begin(), audio.end()));
  ASSERT_TRUE(waitUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }, 60s))
      << helper.standardError().toStdString();
  const auto received = outcome.get();

  EXPECT_EQ(received.status.error_code(), grpc::StatusCode::CANCELLED) << received.status.error_message();
  EXPECT_EQ(received.modelReadyNotes, 1);
  ASSERT_FALSE(received.responses.empty()) << helper.standardError().toStdString();
  // In-progress hypotheses first, then the settled text of the utterance.
  for (const auto& response : received.responses) ASSERT_TRUE(response.has_transcription());
  const auto& final = received.responses.back().transcription();
  EXPECT_FALSE(final.in_progress());
  EXPECT_EQ(final.text(), "go forward ten meters");
  EXPECT_GT(final.timestamp(), 1.6e9);
  ASSERT_GE(received.responses.size(), 2u);
  for (std::size_t i = 0; i + 1 < received.responses.size(); ++i) {
    EXPECT_TRUE(received.responses[i].transcription().in_progress()) << i;
  }
}

// The application gone while a call's model loads, whichever engine loads it: the helper ends by
// itself, with status 0, leaving the load to the end of the process instead of waiting for it or
// running the end-of-process clean-up under it.
TEST(HelperSpeechTest, AHelperWhoseParentEndsWhileAModelLoadsLeavesWithoutWaitingForIt) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  for (const QString& engine : {QStringLiteral("apple"), QStringLiteral("apple-26")}) {
    SCOPED_TRACE(engine.toStdString());
    HeldModel model;
    ASSERT_TRUE(model.ready());
    PipeAudioSource source(QStringLiteral("quorvel_helper_held_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(source.isLoaded());
    QProcess parent;
    parent.start("sleep", {"600"});
    ASSERT_TRUE(parent.waitForStarted());
    qputenv("QUORVEL_SPEECH_MODEL_DIR", QFile::encodeName(model.root()));
    HelperProcess helper({"--port", "0", "--parent", QString::number(parent.processId()), "--speech-engine", engine});
    qunsetenv("QUORVEL_SPEECH_MODEL_DIR");
    const auto port = helper.waitForPort();
    ASSERT_TRUE(port) << helper.standardError().toStdString();

    auto outcome = callSpeechData(*port, source.name().toStdString(), "en_US");
    ASSERT_TRUE(model.holdLoadOf(helper.pid())) << helper.standardError().toStdString();
    parent.kill();
    ASSERT_TRUE(parent.waitForFinished());
    // The load still waits at the pipe (held open for writing) while the helper ends.
    ASSERT_TRUE(helper.waitForExit(30s)) << helper.standardError().toStdString();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.standardError().toStdString();
    EXPECT_TRUE(helper.standardError().contains("the process leaves without waiting for 1 model loads"))
        << helper.standardError().toStdString();
    EXPECT_FALSE(outcome.get().status.ok());
  }
}

// A request the recogniser cannot serve (no such device, a locale without a model,
// an input channel the device lacks) is answered, for both engines, with exactly
// one shutdown carrying a reason and then an error status; nothing is recognised
// in another language or from another channel.
TEST(HelperSpeechTest, UnservableRequestsGetOneShutdownThenAnErrorStatus) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeAudioSource source(QStringLiteral("quorvel_helper_known_%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(source.isLoaded());
  const std::string mono = source.name().toStdString();
  struct Case {
    const char* name;
    std::string device;
    std::string locale;
    int channel;
    const char* reason;  // part of the shutdown reason
  };
  const Case cases[] = {
      {"unknown device", "quorvel_no_such_device", "en_US", 0, "quorvel_no_such_device"},
      {"unknown device, default locale", "quorvel_no_such_device", "", 0, "quorvel_no_such_device"},
      {"unknown locale", mono, "xx_YY", 0, "xx_YY"},
      {"missing input channel", mono, "en_US", 1, "channel index 1 not available"},
      {"negative input channel", mono, "en_US", -1, "channel index -1 not available"},
  };
  for (const char* engine : {"apple", "apple-26"}) {
    HelperProcess helper(helperArguments(engine));
    const auto port = helper.waitForPort();
    ASSERT_TRUE(port) << helper.standardError().toStdString();
    for (const auto& c : cases) {
      const std::string name = std::string(engine) + ": " + c.name;
      auto outcome = callSpeechData(*port, c.device, c.locale, c.channel);
      ASSERT_TRUE(waitUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }, 30s))
          << name << ": " << helper.standardError().toStdString();
      const auto received = outcome.get();
      ASSERT_EQ(received.responses.size(), 1u) << name;
      ASSERT_TRUE(received.responses[0].has_shutdown()) << name;
      EXPECT_NE(received.responses[0].shutdown().reason().find(c.reason), std::string::npos)
          << name << ": " << received.responses[0].shutdown().reason();
      EXPECT_FALSE(received.status.ok()) << name;
    }
    // The helper keeps serving after failed calls.
    EXPECT_TRUE(helper.isRunning()) << engine;
  }
}

// A request made while the audio server cannot be reached says so, for both engines: the
// device asked for may well be there, and a reason that calls it missing would be untrue.
TEST(HelperSpeechTest, ARequestWhileTheAudioServerIsGoneSaysTheServerNotTheDevice) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.start());
  server.stop();
  // The helper inherits this: a server that was there and is gone.
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  for (const char* engine : {"apple", "apple-26"}) {
    HelperProcess helper(helperArguments(engine));
    const auto port = helper.waitForPort();
    ASSERT_TRUE(port) << helper.standardError().toStdString();
    auto outcome = callSpeechData(*port, "quorvel_source_behind_the_server", "en_US");
    ASSERT_TRUE(waitUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }, 60s))
        << engine << ": " << helper.standardError().toStdString();
    const auto received = outcome.get();
    ASSERT_EQ(received.responses.size(), 1u) << engine;
    ASSERT_TRUE(received.responses[0].has_shutdown()) << engine;
    EXPECT_EQ(received.responses[0].shutdown().reason(), "The audio server cannot be reached") << engine;
    EXPECT_FALSE(received.status.ok()) << engine;
    EXPECT_FALSE(helper.standardError().contains(QStringLiteral("No device"))) << helper.standardError().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::test
