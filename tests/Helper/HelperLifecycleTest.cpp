#include "HelperProcess.h"
#include "SpeechRecognition/HelperKeys.h"
#include "SpeechRecognition/HelperProgram.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include "speech_input.grpc.pb.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

QString lifecycleOwnPid() { return QString::number(QCoreApplication::applicationPid()); }

grpc::Status callUnknownMethod(int port) {
  grpc::GenericStub stub(grpc::CreateChannel("localhost:" + std::to_string(port), grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 10s);
  grpc::Slice empty(std::string{});
  grpc::ByteBuffer request(&empty, 1);  // a valid, empty message
  grpc::ByteBuffer response;
  std::promise<grpc::Status> done;
  stub.UnaryCall(&context, "/speech_input.SpeechInput/Transcribe", grpc::StubOptions(), &request, &response,
                 [&](grpc::Status status) { done.set_value(status); });
  return done.get_future().get();
}

// One SpeechData call showing `clientKey` (none when empty): its status, and the helper key the
// server answered with (empty when none).
struct KeyedCall {
  grpc::Status status;
  std::string helperKey;
};
KeyedCall callWithKey(int port, const std::string& clientKey) {
  auto stub = speech_input::SpeechInput::NewStub(
      grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 30s);
  if (!clientKey.empty()) context.AddMetadata(HelperKeys::kClientHeader, clientKey);
  speech_input::SpeechDataRequest request;
  request.set_audio_device_identifier("quorvel_no_such_device");
  request.set_locale_identifier("en_US");
  auto reader = stub->SpeechData(&context, request);
  speech_input::SpeechDataResponse response;
  while (reader->Read(&response)) {
  }
  KeyedCall call{reader->Finish(), {}};
  const auto& metadata = context.GetServerInitialMetadata();
  if (const auto key = metadata.find(HelperKeys::kHelperHeader); key != metadata.end()) {
    call.helperKey.assign(key->second.data(), key->second.size());
  }
  return call;
}

TEST(HelperLifecycleTest, ExitsWithZeroSoonAfterItsParentIsKilled) {
  QProcess parent;
  parent.start("sleep", {"600"});
  ASSERT_TRUE(parent.waitForStarted());
  HelperProcess helper({"--port", "0", "--parent", QString::number(parent.processId()), "--speech-engine", "apple"});
  ASSERT_TRUE(helper.waitForPort());

  parent.kill();
  ASSERT_TRUE(parent.waitForFinished());  // reaped, so its id names no process any more
  // The watchdog looks once a second; allow for a loaded machine.
  ASSERT_TRUE(helper.waitForExit(5s)) << helper.standardError().toStdString();
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.exitCode(), 0);
  const QString log = helper.standardError();
  const auto ended = log.indexOf("Parent process has ended -- will close server communication channel");
  const auto shutdown = log.indexOf("server awaiting shutdown");
  const auto complete = log.indexOf("server shutdown complete");
  EXPECT_GE(ended, 0) << log.toStdString();
  EXPECT_GT(shutdown, ended);
  EXPECT_GT(complete, shutdown);
}

TEST(HelperLifecycleTest, SecondHelperOnABoundPortFailsAndLeavesTheFirstServing) {
  HelperProcess first({"--port", "0", "--parent", lifecycleOwnPid(), "--speech-engine", "apple"});
  const auto port = first.waitForPort();
  ASSERT_TRUE(port) << first.standardError().toStdString();

  HelperProcess second({"--port", QString::number(*port), "--parent", lifecycleOwnPid(), "--speech-engine", "apple"});
  ASSERT_TRUE(second.waitForExit());
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  // The status the application takes as "try another port", said without an error.
  EXPECT_EQ(second.exitCode(), HelperProgram::kPortTakenStatus);
  const QString errors = second.standardError();
  EXPECT_TRUE(errors.contains(QStringLiteral("port %1 is taken by another program").arg(*port))) << errors.toStdString();
  EXPECT_FALSE(errors.contains("Error:")) << errors.toStdString();
  EXPECT_FALSE(errors.contains(" error ")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("Server started"));

  EXPECT_TRUE(first.isRunning());
  EXPECT_EQ(callUnknownMethod(*port).error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

// Helpers started at the same moment on one port (two copies of the application, or a restart
// beside a start): one serves, and every other ends with the status the application takes as
// "try another port", having written no error, gRPC's included.
TEST(HelperLifecycleTest, HelpersStartedTogetherOnOnePortLeaveOneServingAndTheOthersEndAsPortTaken) {
  constexpr int kHelpers = 4;
  static const QRegularExpression errorLine(QStringLiteral("(^|\\n)E\\d{4} |Error:| error "));
  for (int round = 0; round < 4; ++round) {
    const auto port = QString::number(freePort());
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (int index = 0; index < kHelpers; ++index) {
      helpers.push_back(std::make_unique<HelperProcess>(
          QStringList{"--port", port, "--parent", lifecycleOwnPid(), "--speech-engine", "apple"}));
    }
    int serving = 0;
    for (auto& helper : helpers) {
      if (helper->waitForPort(30s)) {
        ++serving;
        continue;
      }
      ASSERT_TRUE(helper->waitForExit(30s)) << "round " << round;
      const QString errors = helper->standardError();
      EXPECT_EQ(helper->exitCode(), HelperProgram::kPortTakenStatus) << "round " << round << ": " << errors.toStdString();
      EXPECT_FALSE(errorLine.match(errors).hasMatch()) << "round " << round << ": " << errors.toStdString();
    }
    EXPECT_EQ(serving, 1) << "round " << round;
  }
}

// Started with keys, the helper serves only a caller that shows the client key and answers it
// with the helper key; any other caller (another copy of the application that was given the same
// port) is refused before anything is captured for it.
TEST(HelperLifecycleTest, AHelperWithKeysServesOnlyTheProcessThatStartedIt) {
  const auto keys = HelperKeys::generate();
  for (const auto& entry : keys.environment()) {
    const auto at = entry.find('=');
    qputenv(entry.substr(0, at).c_str(), QByteArray::fromStdString(entry.substr(at + 1)));
  }
  HelperProcess helper({"--port", "0", "--parent", lifecycleOwnPid(), "--speech-engine", "apple"});
  qunsetenv(HelperKeys::kClientVariable);
  qunsetenv(HelperKeys::kHelperVariable);
  const auto port = helper.waitForPort();
  ASSERT_TRUE(port) << helper.standardError().toStdString();

  for (const std::string& stranger : {std::string(), std::string("0123456789abcdef"), keys.helper}) {
    SCOPED_TRACE(stranger);
    const auto refused = callWithKey(*port, stranger);
    EXPECT_EQ(refused.status.error_code(), grpc::StatusCode::PERMISSION_DENIED) << refused.status.error_message();
    EXPECT_EQ(refused.helperKey, "");
  }
  const auto served = callWithKey(*port, keys.client);
  EXPECT_NE(served.status.error_code(), grpc::StatusCode::PERMISSION_DENIED) << served.status.error_message();
  EXPECT_EQ(served.helperKey, keys.helper);
  QString log;
  EXPECT_TRUE(waitUntil([&] {
    log = helper.standardError();
    return log.count(QStringLiteral("Refused a speech data call")) == 3;
  }, 30s)) << log.toStdString();
  EXPECT_FALSE(log.contains(QString::fromStdString(keys.client))) << "the keys are never logged";
}

}  // namespace
}  // namespace quorvel::test
