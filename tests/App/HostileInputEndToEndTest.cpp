// The built application facing input from outside that is hostile or merely large: it quits
// on SIGTERM in bounded time, keeps its log to bounded lines, and no outside text forges a
// log line.
#include "Data/DataController.h"
#include "Diagnostics/LogExport.h"
#include "Logging/LogRecord.h"
#include "RunningApplication.h"
#include "UI/Shell/TerminationSignals.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include "document.pb.h"
#include "transcript_broadcast.grpc.pb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <lo/lo.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

namespace sharing = transcript_broadcast;

// Text that would start a forged log line, clear it on a terminal and colour what follows.
const std::string kForgery = "\nerror [App] forged line\r\x1b[2K\x1b[31mred\x07";

// A sharing peer of this test's own on loopback: it answers what a subscriber asks, with the
// names and stream this test gives it.
class FakeSharer final : public sharing::TranscriptBroadcast::Service {
 public:
  FakeSharer() {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    builder.SetMaxSendMessageSize(8 * 1024 * 1024);
    server_ = builder.BuildAndStart();
  }
  ~FakeSharer() override {
    stopping_ = true;
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

  std::string machineName = "Fake";
  std::string channelName = "Fake channel";
  // A stream error sent instead of the metadata, when set.
  std::optional<std::string> refusal;
  // Once on, every stream sends entries of this many bytes as fast as it is read.
  std::atomic<bool> flooding{false};
  std::size_t entryBytes = 60 * 1024;
  std::atomic<int> entriesSent{0};

  grpc::Status GetAvailableChannels(grpc::ServerContext*, const sharing::DiscoveryRequest*,
                                    sharing::DiscoveryResponse* response) override {
    response->set_machine_id("fake-machine");
    response->set_machine_name(machineName);
    response->set_protocol_version("1.0");
    auto* channel = response->add_channels();
    channel->set_channel_id(kChannelID);
    channel->set_channel_name(channelName);
    return grpc::Status::OK;
  }

  grpc::Status ValidateMachinePassword(grpc::ServerContext*, const sharing::ValidatePasswordRequest*,
                                       sharing::ValidatePasswordResponse* response) override {
    response->set_valid(true);
    return grpc::Status::OK;
  }

  grpc::Status StreamTranscript(grpc::ServerContext* context, const sharing::StreamRequest*,
                                grpc::ServerWriter<sharing::StreamResponse>* writer) override {
    sharing::StreamResponse first;
    if (refusal) {
      first.mutable_error()->set_code(sharing::StreamError::CHANNEL_NOT_FOUND);
      first.mutable_error()->set_message(*refusal);
      writer->Write(first);
      return grpc::Status::OK;
    }
    auto* metadata = first.mutable_metadata();
    metadata->set_channel_id(kChannelID);
    metadata->set_channel_name(channelName);
    metadata->set_language_code("en");
    metadata->set_is_active(true);
    writer->Write(first);
    const std::string text(entryBytes, 'w');  // one word: the hardest text to lay out
    for (std::uint64_t sequence = 1; !context->IsCancelled() && !stopping_;) {
      if (!flooding) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      QVTranscript::Entry entry;
      entry.set_text(text);
      entry.mutable_date()->set_seconds(std::time(nullptr));
      sharing::StreamResponse response;
      response.mutable_entry()->set_entry_data(entry.SerializeAsString());
      response.mutable_entry()->set_sequence_number(sequence++);
      if (!writer->Write(response)) break;
      ++entriesSent;
    }
    return grpc::Status::OK;
  }

  static constexpr const char* kChannelID = "0F3A1C2E-5B6D-4E7F-8A9B-0C1D2E3F4A5B";

 private:
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<grpc::Server> server_;
};

CommunicationChannel subscriptionTo(const FakeSharer& sharer, const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource remote(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), sharer.port()});
  remote.channelID = QString::fromLatin1(FakeSharer::kChannelID);
  channel.source = remote;
  return channel;
}

// The application's own log file (one per process) in `home`.
QString logFileOf(const TemporaryHome& home, qint64 pid) {
  QDirIterator it(home.path(QStringLiteral("data")), {QStringLiteral("quorvel-*-%1.jsonl").arg(pid)}, QDir::Files,
                  QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// The first raw control character (other than the line feed that ends a line) in `bytes`, as
// "<offset>: <hex>", or nothing.
std::optional<std::string> rawControl(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return std::to_string(i) + ": " + std::to_string(byte);
  }
  return std::nullopt;
}

}  // namespace

// A peer floods the transcript while the main thread is held (its transcript echo goes to
// a pipe nobody reads, so the main thread blocks in a write): SIGTERM still ends the program,
// by its quit bound (the main thread never gets to quit), and the document on disk holds the
// change made just before.
TEST(HostileInput, SigtermEndsAHeldProgramByItsQuitBoundKeepingWhatWasStored) {
  FakeSharer sharer;
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscriber"));
    for (int i = 0; i < 2; ++i) configuration.add(subscriptionTo(sharer, QStringLiteral("Flood %1").arg(i)));
    writer.setConfiguration(configuration);
    writer.setApiPort(apiPort);
    writer.setApiEnabled(true);
  });
  const QString echo = home.path(QStringLiteral("echo.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(echo).constData(), 0600), 0);
  // A reader that never reads: the application's writes fill the pipe, then block.
  const int reader = ::open(QFile::encodeName(echo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto environment = home.environment();
  environment.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Network stream connected for Flood 1"); }, 60s)) << app.output();
  ASSERT_TRUE(waitUntil([&] { return !apiRequest(apiPort, "GET", "/api/v1/status").isEmpty(); }, 30s)) << app.output();

  const auto created = apiRequest(apiPort, "POST", "/api/v1/channels", R"({"name":"Made before the flood"})");
  ASSERT_TRUE(created.startsWith("HTTP/1.1 2")) << created.toStdString();
  sharer.flooding = true;
  ASSERT_TRUE(waitUntil([&] { return sharer.entriesSent >= 8; }, 30s)) << app.output();
  // The main thread no longer answers.
  ASSERT_TRUE(waitUntil([&] { return apiRequest(apiPort, "GET", "/api/v1/channels").isEmpty(); }, 30s));

  ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
  ASSERT_TRUE(app.waitForEnd(60s)) << app.output();
  ::close(reader);
  EXPECT_TRUE(app.said("Quitting took longer than")) << app.output();
  EXPECT_EQ(app.exitStatus(), TerminationSignals::kOverdueExitStatus) << "ended by the quit bound\n" << app.output();

  const auto stored = storedChannelNames(home);
  ASSERT_TRUE(stored.has_value()) << "the stored document does not decode";
  EXPECT_TRUE(stored->contains(QStringLiteral("Made before the flood"))) << stored->join(u',').toStdString();
}

// A channel whose device is not there says so once and then writes nothing while it waits
// (device polls used to write three lines each, every 2 s); when the sound server adds the
// device, the channel starts capturing it by itself.
TEST(HostileInput, AChannelWaitingForItsDeviceLogsTheWaitOnceAndStartsWhenItComes) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const QString device = uniqueName(QStringLiteral("quorvel_lonely_")).replace('-', '_');
  TemporaryHome home;
  storeChannelsOnAnUnpluggedDevice(home, {QStringLiteral("Lonely")}, device);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Channel 'Lonely' waits: "); }, 60s)) << app.output();
  const auto mark = app.outputSize();
  spinEventLoop(7s);  // what used to be three device polls and more
  const auto later = app.outputSince(mark);
  for (const char* pollLine : {"Channel 'Lonely' starts again", "Starting channel 'Lonely'", "Channel 'Lonely' waits"}) {
    EXPECT_FALSE(later.contains(pollLine)) << pollLine << "\n" << later.toStdString();
  }
  // A refresh of the channels at start-up may mention it once more; devices that other
  // programs add meanwhile each bring a debug line, which is not the poll's.
  qsizetype said = 0;
  for (const auto& line : later.split('\n')) {
    if (line.contains("Lonely") && !line.contains(" debug [")) ++said;
  }
  EXPECT_LE(said, 2) << later.toStdString();

  PipeSource source(device, 1, 16000);
  ASSERT_TRUE(source.loaded());
  EXPECT_TRUE(waitUntil([&] { return recordStreamsFrom(device) >= 1; }, 60s)) << app.output();
  EXPECT_TRUE(app.said("Channel 'Lonely' stops waiting after ")) << app.output();
  // Capture opens before the model has loaded; the quit comes once the channel runs, as a
  // model load that has begun is not cut short (a loaded machine may take seconds over it).
  EXPECT_TRUE(waitUntil([&] { return app.said("model ready;"); }, 60s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Control characters sent through every outside input reach neither the log file (and what
// its export makes of it) nor stderr raw: each input's text is in the log, escaped.
TEST(HostileInput, ControlCharactersFromOutsideNeverReachTheLogRaw) {
  FakeSharer sharer;
  sharer.machineName = "peerNameMark" + kForgery;
  sharer.refusal = "peerErrorMark" + kForgery;
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  const auto oscPort = freePort<QUdpSocket>();
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Sweep"));
    configuration.add(subscriptionTo(sharer, QStringLiteral("Peer")));
    writer.setConfiguration(configuration);
    writer.setApiPort(apiPort);
    writer.setApiEnabled(true);
    enableUdpOsc(writer, oscPort);
  });
  // Some of these texts are logged at debug level, which the file keeps only when asked (as
  // every test's environment does).
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  const qint64 pid = app.pid();
  ASSERT_TRUE(waitUntil([&] { return !apiRequest(apiPort, "GET", "/api/v1/status").isEmpty(); }, 30s)) << app.output();

  // JSON escapes for the API's bodies: the application decodes them back to the raw characters.
  const QByteArray jsonForgery = R"(\nerror [App] forged line\r\u001b[2K\u001b[31mred\u0007)";
  // API: an automation's name (logged when it runs) and a channel's name.
  const auto automation = apiRequest(apiPort, "POST", "/api/v1/automations",
                                     R"({"name":"apiMark)" + jsonForgery + R"(","trigger":{"type":"httpWebhook","path":"/sweep"},)"
                                     R"("actions":[{"type":"showWindow"}]})");
  EXPECT_TRUE(automation.startsWith("HTTP/1.1 2")) << automation.toStdString();
  EXPECT_TRUE(apiRequest(apiPort, "POST", "/api/v1/channels", R"({"name":"channelMark)" + jsonForgery + R"("})")
                  .startsWith("HTTP/1.1 2"));
  // Webhook: the body of one that runs the automation, and a path nobody registered.
  const auto fired = apiRequest(apiPort, "POST", "/api/v1/webhooks/sweep", "webhookMark" + QByteArray::fromStdString(kForgery));
  EXPECT_TRUE(fired.startsWith("HTTP/1.1 2")) << fired.toStdString();
  apiRequest(apiPort, "POST", "/api/v1/webhooks/webhookPathMark%0Aerror%20%5BApp%5D%1B%5B31m");
  // Import: a configuration file whose name holds the characters, opened through a second start.
  const QString importFile = home.path(QString::fromStdString("importMark" + kForgery + ".qvconfig"));
  {
    QFile config(importFile);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"name":"Imported"})");
  }
  QProcess second;
  second.setProcessEnvironment(home.environment());
  second.start(kApplication, {importFile});
  EXPECT_TRUE(second.waitForFinished(30000));
  EXPECT_TRUE(waitUntil([&] { return app.said("importMark"); }, 30s)) << app.output();
  // OSC: an address of the native commands and a string argument.
  lo_address target = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
  const std::string address = "/quorvel/oscMark" + kForgery;
  EXPECT_TRUE(waitUntil([&] {
    lo_send(target, address.c_str(), "s", ("oscArgumentMark" + kForgery).c_str());
    return app.said("oscMark");
  }, 30s)) << app.output();
  lo_address_free(target);
  // Peer: its machine name and its refusal.
  EXPECT_TRUE(waitUntil([&] { return app.said("peerErrorMark"); }, 60s)) << app.output();

  ASSERT_TRUE(app.terminate()) << app.output();
  const QByteArray output = QByteArray::fromStdString(app.output());
  if (const auto found = rawControl(output)) ADD_FAILURE() << "stderr at " << *found << "\n" << app.output();

  const QString path = logFileOf(home, pid);
  ASSERT_FALSE(path.isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray raw = file.readAll();
  if (const auto found = rawControl(raw)) ADD_FAILURE() << "log file at " << *found;
  QByteArray messages;
  for (const auto& line : raw.split('\n')) {
    if (const auto record = LogRecord::fromJsonLine(std::string_view(line.constData(), line.size()))) {
      messages += QByteArray::fromStdString(record->message) + '\n';
    }
  }
  if (const auto found = rawControl(messages)) ADD_FAILURE() << "a logged message at " << *found;
  const auto exported = Diagnostics::collectLogs(LogInterval::allTime, {path, pid}, QDateTime::currentDateTime());
  ASSERT_TRUE(exported.has_value());
  if (const auto found = rawControl(exported->toUtf8())) ADD_FAILURE() << "the exported log at " << *found;

  for (const char* marker : {"apiMark", "importMark", "oscMark", "peerErrorMark"}) {
    EXPECT_TRUE(messages.contains(QByteArray(marker) + R"(\nerror [App] forged line\r\x1B[2K\x1B[31mred\x07)"))
        << marker << " is not in the log, escaped";
  }
}
