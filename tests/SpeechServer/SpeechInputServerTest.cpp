/*
 * Drives a speech input server with real gRPC calls over loopback, using recognisers that the test
 * controls, and checks what the caller receives and whether each recogniser is stopped and
 * destroyed. In the usual path a test opens a call, waits until the bench shows its run as
 * started, pushes results, finishes the stream and compares the responses and status. Tests that
 * need another engine, port, parent process or keep-alive interval build their own server and
 * bench. The later tests cover contested and invalid ports and the server's end once its parent
 * process is gone.
 */
#include "FakeSpeechRecognizer.h"
#include "SpeechServer/ParentWatchdog.h"
#include "SpeechServer/SpeechDataCall.h"
#include "SpeechServer/SpeechInputServer.h"
#include "Logging/Logging.h"
#include "support/FreePort.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "speech_input.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <future>
#include <latch>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeRecognizerBench;
using test::waitUntil;

speech_input::SpeechDataRequest makeRequest(const std::string& device, int channel, const std::string& locale) {
  speech_input::SpeechDataRequest request;
  request.set_audio_device_identifier(device);
  request.set_channel_index(channel);
  request.set_locale_identifier(locale);
  return request;
}

// A server on a free loopback port, closed and shut down at the end of the test.
class SpeechInputServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 asks for a free port, and start() returns the real one. The test's own process id
    // serves as the parent, so the server sees a living parent throughout.
    server_ = std::make_unique<SpeechInputServer>(0, ::getpid(), "apple", bench_.maker());
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().description();
    port_ = *started;
    serving_ = std::thread([this] { server_->waitUntilClosed(); });
    channel_ = grpc::CreateChannel("localhost:" + std::to_string(port_), grpc::InsecureChannelCredentials());
    stub_ = speech_input::SpeechInput::NewStub(channel_);
  }

  void TearDown() override {
    // Closing comes first because the serving thread sits in waitUntilClosed(), and the server may
    // be destroyed only once that thread has left it.
    if (server_) server_->close();
    // Not joinable if SetUp failed before creating the thread, or if the test has already joined
    // it.
    if (serving_.joinable()) serving_.join();
    server_.reset();
  }

  struct CallOutcome {
    std::vector<speech_input::SpeechDataResponse> responses;  // keep-alives and model-ready notes aside
    // Keep-alives depend on timing, so they are counted apart and the tests can compare responses
    // exactly.
    int keepAlives = 0;
    int modelReadyNotes = 0;
    grpc::Status status;
  };

  // Reads a whole call on its own thread; the test drives the recogniser meanwhile.
  std::future<CallOutcome> call(speech_input::SpeechDataRequest request, grpc::ClientContext* context) {
    // The request moves into the task, but the context is used through the caller's pointer.
    // Declare the context before the future: the future's destructor waits for this thread, which
    // still needs the context.
    return std::async(std::launch::async, [this, request = std::move(request), context] {
      CallOutcome outcome;
      auto reader = stub_->SpeechData(context, request);
      speech_input::SpeechDataResponse response;
      while (reader->Read(&response)) {
        if (response.has_keep_alive()) {
          ++outcome.keepAlives;
        } else if (response.has_model_ready()) {
          EXPECT_TRUE(outcome.responses.empty()) << "the model is ready before any result";
          ++outcome.modelReadyNotes;
        } else {
          outcome.responses.push_back(response);
        }
      }
      // The final status is asked for after Read has returned false, when no response is left.
      outcome.status = reader->Finish();
      return outcome;
    });
  }

  std::shared_ptr<FakeRecognizerBench::Run> waitForRun(std::size_t index) {
    // Waiting for started, not just for the run to exist, means the configuration is stored, and
    // the stream too unless the start failed or is held. Callers assert on the returned run, which
    // is null if none was recorded.
    waitUntil([&] {
      auto run = bench_.run(index);
      return run && run->started;
    });
    return bench_.run(index);
  }

  // Declared before the server so that it is destroyed after it, since recognisers count their own
  // destruction in the bench.
  FakeRecognizerBench bench_;
  std::unique_ptr<SpeechInputServer> server_;
  int port_ = 0;
  std::thread serving_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<speech_input::SpeechInput::Stub> stub_;
};

TEST_F(SpeechInputServerTest, RelaysResultsInOrderAndEndsWithOkWhenRecognitionEnds) {
  grpc::ClientContext context;
  auto outcome = call(makeRequest("dev1", 2, "en_US"), &context);
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  // Mixes partial and final results, repeated timestamps, an empty text and a non-ASCII one, so a
  // dropped, merged, reordered or wrongly encoded result shows up.
  const std::vector<SpeechRecognizerResult> results = {
      {true, 1700000000.25, "go"},
      {true, 1700000000.25, "go forward"},
      {false, 1700000000.25, "go forward ten meters"},
      {true, 1700000003.5, ""},
      {false, 1700000003.5, QString::fromUtf8("f\u00fcnf Meter")},
  };
  for (const auto& result : results) run->stream->push(result);
  run->stream->finish();

  auto received = outcome.get();
  EXPECT_TRUE(received.status.ok()) << received.status.error_message();
  ASSERT_EQ(received.responses.size(), results.size());
  EXPECT_EQ(received.modelReadyNotes, 1);
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(received.responses[i].has_transcription()) << i;
    const auto& transcription = received.responses[i].transcription();
    EXPECT_EQ(QString::fromStdString(transcription.text()), results[i].text);
    EXPECT_EQ(transcription.in_progress(), results[i].inProgress);
    // Exact comparison works because both timestamps are exact as doubles. A float on the way
    // would turn 1700000000.25 into 1700000000.
    EXPECT_EQ(transcription.timestamp(), results[i].timestamp);
  }
  // The caller can have its status before the server has finished with the recogniser, so these
  // two are waited for.
  EXPECT_TRUE(waitUntil([&] { return run->stops == 1; }));
  EXPECT_TRUE(waitUntil([&] { return bench_.destroyedCount() == 1; }));
}

// A call with nothing to say keeps itself alive a few times a second, from its start (the
// model may take a while to load), and its results still come in order between them.
TEST_F(SpeechInputServerTest, AQuietCallSendsKeepAlives) {
  grpc::ClientContext context;
  auto outcome = call(makeRequest("dev1", 0, "en_US"), &context);
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  // Four silent intervals here and two between the results make six, of which the test asks for at
  // least three, leaving room for a slow machine.
  test::spinEventLoop(SpeechDataCall::kKeepAliveInterval * 4);
  run->stream->push({true, 1, "go"});
  test::spinEventLoop(SpeechDataCall::kKeepAliveInterval * 2);
  run->stream->push({false, 1, "go forward"});
  run->stream->finish();
  const auto received = outcome.get();
  EXPECT_TRUE(received.status.ok()) << received.status.error_message();
  EXPECT_GE(received.keepAlives, 3);
  ASSERT_EQ(received.responses.size(), 2u);
  EXPECT_EQ(received.responses[0].transcription().text(), "go");
  EXPECT_EQ(received.responses[1].transcription().text(), "go forward");
}

TEST_F(SpeechInputServerTest, HandsTheRequestToTheRecognizerUnchanged) {
  struct Case {
    speech_input::SpeechDataRequest request;
    SpeechRecognizerConfiguration expected;
  };
  const auto apple = SpeechEngine::apple();
  const std::vector<Case> cases = {
      {makeRequest("dev1", 2, "en_US"), {"dev1", 2, "en_US", apple}},
      {makeRequest("", 0, ""), {"", 0, std::nullopt, apple}},                  // empty locale: the default
      {makeRequest("missing", -1, "xx_YY"), {"missing", -1, "xx_YY", apple}},  // nothing is checked here
  };
  // Each call ends before the next begins, so run i belongs to case i although all the cases share
  // one server.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    grpc::ClientContext context;
    auto outcome = call(cases[i].request, &context);
    auto run = waitForRun(i);
    ASSERT_TRUE(run) << i;
    EXPECT_EQ(run->configuration, cases[i].expected) << i;
    run->stream->finish();
    EXPECT_TRUE(outcome.get().status.ok()) << i;
  }
}

TEST_F(SpeechInputServerTest, EngineFailureSendsOneShutdownThenAnErrorStatus) {
  struct Case {
    const char* name;
    bool failStart;
  };
  for (const Case& c : {Case{"start fails", true}, Case{"stream fails", false}}) {
    // A bench and server for each case make run(0) that case's call, and keep the failure set for
    // one out of the other.
    FakeRecognizerBench bench;
    const auto unavailable = SpeechRecognizerError::of(SpeechRecognizerError::Kind::recognizerIsUnavailable);
    const auto audioFailed = SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed, "gone");
    if (c.failStart) bench.failStartsWith(unavailable);
    SpeechInputServer server(0, ::getpid(), "apple", bench.maker());
    auto port = server.start();
    ASSERT_TRUE(port);
    auto stub = speech_input::SpeechInput::NewStub(
        grpc::CreateChannel("localhost:" + std::to_string(*port), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    auto reader = stub->SpeechData(&context, makeRequest("dev1", 0, "xx_YY"));
    std::vector<speech_input::SpeechDataResponse> responses;
    int modelReadyNotes = 0;
    speech_input::SpeechDataResponse response;
    // A failed start never gets a stream, so only the other case has something to push into.
    if (!c.failStart) {
      ASSERT_TRUE(waitUntil([&] { auto run = bench.run(0); return run && run->started; })) << c.name;
      bench.run(0)->stream->push({false, 5, "hello"});
      // The error follows a result that is already queued, and that result must still reach the
      // caller ahead of the shutdown.
      bench.run(0)->stream->finish(audioFailed);
    }
    while (reader->Read(&response)) {
      if (response.has_model_ready()) ++modelReadyNotes;
      if (!response.has_keep_alive() && !response.has_model_ready()) responses.push_back(response);
    }
    const auto status = reader->Finish();

    const std::string reason = (c.failStart ? unavailable : audioFailed).description().toStdString();
    ASSERT_FALSE(reason.empty());
    ASSERT_FALSE(responses.empty()) << c.name;
    const auto shutdowns = std::count_if(responses.begin(), responses.end(),
                                         [](const auto& r) { return r.has_shutdown(); });
    EXPECT_EQ(shutdowns, 1) << c.name;
    EXPECT_TRUE(responses.back().has_shutdown()) << c.name;
    EXPECT_EQ(responses.back().shutdown().reason(), reason) << c.name;
    // A failed start yields the shutdown alone; a failed stream yields "hello" and then the
    // shutdown.
    EXPECT_EQ(responses.size(), c.failStart ? 1u : 2u) << c.name;
    // The model-ready note belongs to a start that succeeded.
    EXPECT_EQ(modelReadyNotes, c.failStart ? 0 : 1) << c.name;
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_TRUE(waitUntil([&] { return bench.run(0) && bench.run(0)->stops == 1; })) << c.name;
    server.close();
    server.waitUntilClosed();
  }
}

TEST_F(SpeechInputServerTest, CancelledCallStopsTheRecognizerWithoutWaitingForAResult) {
  grpc::ClientContext context;
  auto outcome = call(makeRequest("dev1", 0, ""), &context);
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  run->stream->push({true, 1, "partial"});
  // No further result will come: the cancel alone must end the call.
  ASSERT_TRUE(waitUntil([&] { return run->stream->size() == 0; }));
  // The stream is empty by now, so the server has taken the partial result and has nothing more to
  // read when the cancel comes.
  context.TryCancel();
  EXPECT_EQ(outcome.get().status.error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_TRUE(waitUntil([&] { return run->stops == 1; }));
  EXPECT_TRUE(waitUntil([&] { return bench_.destroyedCount() == 1; }));
}

TEST_F(SpeechInputServerTest, CallCancelledWhileASendIsPendingStillStopsTheRecognizer) {
  // Created before the call so that it captures the log of the whole call.
  const test::LogCapture log("Speech Input");
  grpc::ClientContext context;
  auto reader = stub_->SpeechData(&context, makeRequest("dev1", 0, ""));
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  run->stream->push({true, 1, "first"});
  speech_input::SpeechDataResponse response;
  ASSERT_TRUE(reader->Read(&response));
  // Far more than the transport buffers while the caller reads nothing: a send stays pending.
  const QString large(256 * 1024, QLatin1Char('x'));
  // Each text is 256 KiB, so the 64 together come to 16 MiB.
  for (int i = 0; i < 64; ++i) run->stream->push({true, 2, large});
  // The stream gives results in order, so fewer than 64 left means that at least one large result
  // has been taken for sending.
  ASSERT_TRUE(waitUntil([&] { return run->stream->size() < 64; }));
  context.TryCancel();
  // Checked before Finish(), while the caller still reads nothing, so the stop cannot depend on
  // the caller draining the call.
  EXPECT_TRUE(waitUntil([&] { return run->stops == 1; }));
  EXPECT_TRUE(waitUntil([&] { return bench_.destroyedCount() == 1; }));
  EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
  // The caller's cancel is no failure of the engine.
  for (const auto& entry : log.entries()) EXPECT_FALSE(entry.starts_with("error|")) << entry;
}

TEST_F(SpeechInputServerTest, CallCancelledWhileTheRecognizerStartsStopsItOnceStarted) {
  // Must come before the call, because a run gets its gate when it is recorded.
  bench_.holdStarts();
  grpc::ClientContext context;
  auto outcome = call(makeRequest("dev1", 0, ""), &context);
  // With the start held, started is already true but the stream is still null, so this test must
  // not touch the stream.
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  context.TryCancel();
  EXPECT_EQ(outcome.get().status.error_code(), grpc::StatusCode::CANCELLED);
  // The start can complete only now, after the caller has its CANCELLED status. The late
  // recogniser must still be stopped once and destroyed.
  run->startGate->push(true);
  EXPECT_TRUE(waitUntil([&] { return run->stops == 1; }));
  EXPECT_TRUE(waitUntil([&] { return bench_.destroyedCount() == 1; }));
}

// A call that ends while its recogniser is still starting, with keep-alives going out all the
// while: the write the end interrupts fails, the call sends its shutdown and finishes before
// the start completes. The call must outlive that completion, many times over, under the
// sanitizers (a freed call touched by it aborts the run).
TEST(SpeechInputServerCallEnd, ACallEndedWhileItsRecognizerStartsOutlivesTheStart) {
  FakeRecognizerBench bench;
  bench.holdStarts();
  // An interval of 1 ms keeps writes going out almost constantly, which makes it likely that the
  // cancel interrupts one.
  SpeechInputServer server(0, ::getpid(), "apple", bench.maker(), 1ms);
  auto started = server.start();
  ASSERT_TRUE(started) << started.error().description();
  std::thread serving([&] { server.waitUntilClosed(); });
  auto stub = speech_input::SpeechInput::NewStub(
      grpc::CreateChannel("localhost:" + std::to_string(*started), grpc::InsecureChannelCredentials()));

  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    grpc::ClientContext context;
    auto reader = stub->SpeechData(&context, makeRequest("dev1", 0, ""));
    speech_input::SpeechDataResponse response;
    // Keep-alives flow while the start is held.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader->Read(&response));
    context.TryCancel();
    // Responses that arrived before the cancel may still be waiting, so they are read off until
    // Read returns false.
    while (reader->Read(&response)) {
    }
    reader->Finish();
    auto run = bench.run(static_cast<std::size_t>(round));
    ASSERT_TRUE(run);
    // Opening the gate after Finish() puts the completion of the start behind the end of the call
    // as the caller sees it.
    run->startGate->push(true);
    // One recogniser is made in each round, so after round 0 the count is 1 and after round 39 it
    // is 40. Waiting here keeps rounds from overlapping.
    EXPECT_TRUE(waitUntil([&] { return bench.destroyedCount() == round + 1; }));
    EXPECT_EQ(run->stops, 1);
  }
  server.close();
  serving.join();
}

TEST_F(SpeechInputServerTest, TwoCallsRunSideBySideEachWithItsOwnRecognizer) {
  grpc::ClientContext firstContext;
  grpc::ClientContext secondContext;
  auto first = call(makeRequest("dev1", 0, ""), &firstContext);
  // Waiting for the first run before opening the second call settles which index belongs to which
  // call.
  auto firstRun = waitForRun(0);
  auto second = call(makeRequest("dev2", 1, ""), &secondContext);
  auto secondRun = waitForRun(1);
  ASSERT_TRUE(firstRun && secondRun);
  ASSERT_NE(firstRun->stream, secondRun->stream);
  secondRun->stream->push({false, 2, "second"});
  // The later call is finished first, which would hang or fail if calls were served one after
  // another.
  secondRun->stream->finish();
  auto secondOutcome = second.get();  // ends while the first call still runs
  firstRun->stream->push({false, 1, "first"});
  firstRun->stream->finish();
  auto firstOutcome = first.get();

  ASSERT_EQ(firstOutcome.responses.size(), 1u);
  ASSERT_EQ(secondOutcome.responses.size(), 1u);
  EXPECT_EQ(firstOutcome.responses[0].transcription().text(), "first");
  EXPECT_EQ(secondOutcome.responses[0].transcription().text(), "second");
  EXPECT_EQ(firstRun->configuration.deviceIdentifier, "dev1");
  EXPECT_EQ(secondRun->configuration.deviceIdentifier, "dev2");
}

TEST(SpeechInputServerEngine, EveryCallUsesTheEngineNamedAtStartExactly) {
  struct Case {
    std::string identifier;
    SpeechEngine expected;
  };
  // A different case or a trailing space is enough to miss "apple-26" and end as apple, with no
  // error from start().
  const std::vector<Case> cases = {
      {"apple", SpeechEngine::apple()},
      {"apple-26", SpeechEngine::apple26(true)},
      {"Apple-26", SpeechEngine::apple()},
      {"apple-26 ", SpeechEngine::apple()},
      {"", SpeechEngine::apple()},
  };
  for (const auto& c : cases) {
    FakeRecognizerBench bench;
    SpeechInputServer server(0, ::getpid(), c.identifier, bench.maker());
    auto port = server.start();
    ASSERT_TRUE(port);
    auto stub = speech_input::SpeechInput::NewStub(
        grpc::CreateChannel("localhost:" + std::to_string(*port), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    auto reader = stub->SpeechData(&context, makeRequest("dev1", 0, ""));
    ASSERT_TRUE(waitUntil([&] { auto run = bench.run(0); return run && run->started; })) << c.identifier;
    bench.run(0)->stream->finish();
    speech_input::SpeechDataResponse response;
    while (reader->Read(&response)) {
    }
    EXPECT_TRUE(reader->Finish().ok());
    // The engine reaches the recogniser by two ways, as the maker's argument and inside the
    // configuration, and both must agree.
    EXPECT_EQ(bench.run(0)->madeFor, c.expected) << c.identifier;
    EXPECT_EQ(bench.run(0)->configuration.speechEngine, c.expected) << c.identifier;
    server.close();
    server.waitUntilClosed();
  }
}

TEST_F(SpeechInputServerTest, UnknownMethodIsUnimplemented) {
  // The generated stub has no such method, so a generic stub sends the call by its path.
  grpc::GenericStub stub(channel_);
  grpc::ClientContext context;
  grpc::Slice empty(std::string{});
  grpc::ByteBuffer request(&empty, 1);  // a valid, empty message
  grpc::ByteBuffer response;
  std::promise<grpc::Status> done;
  stub.UnaryCall(&context, "/speech_input.SpeechInput/Transcribe", grpc::StubOptions(), &request, &response,
                 [&](grpc::Status status) { done.set_value(status); });
  // Waiting on the promise also keeps the context, the buffers and the promise itself alive until
  // the callback has used them.
  EXPECT_EQ(done.get_future().get().error_code(), grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_EQ(bench_.runCount(), 0u);
}

TEST_F(SpeechInputServerTest, ClosingEndsOpenCallsAndStopsTheirRecognizers) {
  grpc::ClientContext context;
  auto outcome = call(makeRequest("dev1", 0, ""), &context);
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  server_->close();
  serving_.join();
  EXPECT_FALSE(outcome.get().status.ok());
  // Read without waiting: once waitUntilClosed() has returned and the thread is joined, the
  // recognisers must already be stopped and destroyed.
  EXPECT_EQ(run->stops, 1);
  EXPECT_EQ(bench_.destroyedCount(), 1);
}

TEST_F(SpeechInputServerTest, SecondServerOnABoundPortFailsAndLeavesTheFirstServing) {
  FakeRecognizerBench otherBench;
  // Asks for the very port on which the fixture's server is listening.
  SpeechInputServer other(port_, ::getpid(), "apple", otherBench.maker());
  auto started = other.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, SpeechInputServerError::Kind::portInUse);
  EXPECT_NE(started.error().description().find(std::to_string(port_)), std::string::npos);

  grpc::ClientContext context;
  // A full call after the refused start shows that the first server still serves and that the
  // second took none of its calls.
  auto outcome = call(makeRequest("dev1", 0, ""), &context);
  auto run = waitForRun(0);
  ASSERT_TRUE(run);
  run->stream->finish();
  EXPECT_TRUE(outcome.get().status.ok());
  EXPECT_EQ(otherBench.runCount(), 0u);
}

// Helpers the application starts at the same moment on one port (two copies of it, or a restart
// beside a start): one serves, and every other one is told the port is taken, never that it
// cannot listen, which would count as a failure of its channel.
TEST(SpeechInputServerPort, ServersStartedTogetherOnOnePortLeaveOneServingAndTheOthersToldItIsTaken) {
  constexpr int kServers = 6;
  // Which server wins depends on thread timing, so the race is repeated, each round asking for a
  // free port again.
  for (int round = 0; round < 8; ++round) {
    const auto port = test::freePort();
    ASSERT_NE(port, 0);
    // Declared before the servers so that the benches outlive them.
    std::array<FakeRecognizerBench, kServers> benches;
    std::vector<std::unique_ptr<SpeechInputServer>> servers;
    for (auto& bench : benches) servers.push_back(std::make_unique<SpeechInputServer>(port, ::getpid(), "apple", bench.maker()));
    // Holds each thread until all six have arrived, so that the starts truly compete.
    std::latch together(kServers);
    // Sized in advance so that each thread writes only its own element and no lock is needed; the
    // results are read after the joins.
    std::vector<tl::expected<int, SpeechInputServerError>> results(kServers, 0);
    std::vector<std::thread> starting;
    for (int index = 0; index < kServers; ++index) {
      starting.emplace_back([&, index] {
        together.arrive_and_wait();
        results[index] = servers[index]->start();
      });
    }
    for (auto& thread : starting) thread.join();
    int serving = 0;
    for (const auto& result : results) {
      if (result) {
        ++serving;
        EXPECT_EQ(*result, port);
      } else {
        EXPECT_EQ(result.error().kind, SpeechInputServerError::Kind::portInUse) << "round " << round << ": " << result.error().description();
      }
    }
    EXPECT_EQ(serving, 1) << "round " << round;
    for (auto& server : servers) server->close();
  }
}

// Only a port that another socket holds reads as taken: a port that is no port cannot be tried
// elsewhere to better effect.
TEST(SpeechInputServerPort, APortThatIsNoPortCannotBeListenedOn) {
  // These are the values just outside 0 to 65535. Cut to 16 bits, 65536 would become 0, a request
  // for any free port, and -1 would become 65535, so the range must be checked on the wide value.
  for (const std::int64_t port : {std::int64_t{-1}, std::int64_t{65536}}) {
    FakeRecognizerBench otherBench;
    SpeechInputServer other(port, ::getpid(), "apple", otherBench.maker());
    auto started = other.start();
    ASSERT_FALSE(started) << port;
    EXPECT_EQ(started.error().kind, SpeechInputServerError::Kind::cannotListen) << port;
  }
}

// A process id that certainly names no process: a child that has been reaped.
pid_t endedProcessId() {
  // Until it is reaped, an ended child keeps its process id as a zombie, so the id is returned
  // only after waitpid.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(SpeechInputServerWatchdog, ServerEndsOnItsOwnWhenTheParentIsGone) {
  FakeRecognizerBench bench;
  SpeechInputServer server(0, endedProcessId(), "apple", bench.maker());
  ASSERT_TRUE(server.start());
  // Nothing calls close() here, so the return of waitUntilClosed() is itself the evidence. Running
  // it on another thread lets the test put a limit on the wait.
  auto ended = std::async(std::launch::async, [&] { server.waitUntilClosed(); });
  EXPECT_EQ(ended.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(server.isActive());
}

TEST(ParentWatchdogTest, KeepsALivingParentsServerOpenAndClosesOnceWhenItIsGone) {
  struct Case {
    const char* name;
    pid_t parent;
    bool closes;
  };
  for (const Case& c : {Case{"living parent", ::getpid(), false}, Case{"ended parent", endedProcessId(), true}}) {
    // Declared before the watchdog, whose callbacks hold references to them, so that they outlive
    // it.
    std::atomic<bool> active{true};
    std::atomic<int> checks{0};
    std::atomic<int> closes{0};
    ParentWatchdog watchdog(
        c.parent,
        ParentWatchdog::Server{[&] {
                                 ++checks;
                                 return active.load();
                               },
                               [&] {
                                 // The count rises before active falls, so a test that sees active
                                 // false also sees the close counted.
                                 ++closes;
                                 active = false;
                               }},
        Logging::logger("Speech Server"), 5ms);
    // Several rounds, so a living parent has been looked at more than once.
    EXPECT_TRUE(waitUntil([&] { return checks >= 3 || !active; })) << c.name;
    // The wait above may end on the third check rather than on the close, so the ended parent
    // needs a wait of its own.
    if (c.closes) {
      EXPECT_TRUE(waitUntil([&] { return !active; })) << c.name;
    }
    EXPECT_EQ(closes.load(), c.closes ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
