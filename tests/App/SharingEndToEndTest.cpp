// The built program subscribing to other machines' channels as a person sees it: what a
// publisher sends is cleaned and bounded, and a failure says what went wrong in words.
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "NetworkBroadcast/SharingCalls.h"
#include "AudioUtility/PulseFixture.h"
#include "RunningApplication.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include "document.pb.h"
#include "transcript_broadcast.grpc.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Named, not anonymous: the test files of this folder are compiled in batches.
namespace quorvel::test::sharing_end_to_end {

namespace wire = transcript_broadcast;

// A publisher of this test's own on loopback, sending what the test tells it to as a hostile
// or merely odd machine might: entries of any text, a group of any size.
class TestPublisher final : public wire::TranscriptBroadcast::Service {
 public:
  struct Channel {
    std::string id;
    std::string name;
  };

  explicit TestPublisher(std::vector<Channel> channels) : channels_(std::move(channels)) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  ~TestPublisher() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_->Shutdown(std::chrono::system_clock::now() + 2s);
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

  // Sent to every open stream, and to those opened later.
  void say(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      said_.push_back(text);
    }
    changed_.notify_all();
  }
  // Sent after the greeting to every stream that names `groupID`.
  void setGroup(const std::string& groupID, std::vector<Channel> members) {
    std::lock_guard lock(mutex_);
    groupID_ = groupID;
    groupMembers_ = std::move(members);
  }
  // The channels streamed to anybody so far, and the most streamed at once.
  std::set<std::string> channelsStreamed() const {
    std::lock_guard lock(mutex_);
    return streamed_;
  }
  int mostStreamsAtOnce() const { return mostOpen_; }

  grpc::Status GetAvailableChannels(grpc::ServerContext*, const wire::DiscoveryRequest*,
                                    wire::DiscoveryResponse* response) override {
    response->set_machine_id("test-publisher");
    response->set_machine_name("Test Publisher");
    response->set_protocol_version("1.0");
    for (const auto& channel : channels_) {
      auto* info = response->add_channels();
      info->set_channel_id(channel.id);
      info->set_channel_name(channel.name);
    }
    return grpc::Status::OK;
  }
  grpc::Status ValidateMachinePassword(grpc::ServerContext*, const wire::ValidatePasswordRequest*,
                                       wire::ValidatePasswordResponse* response) override {
    response->set_valid(true);
    return grpc::Status::OK;
  }
  grpc::Status ValidateGroupPassword(grpc::ServerContext*, const wire::ValidateGroupPasswordRequest*,
                                     wire::ValidatePasswordResponse* response) override {
    response->set_valid(true);
    return grpc::Status::OK;
  }

  grpc::Status StreamTranscript(grpc::ServerContext* context, const wire::StreamRequest* request,
                                grpc::ServerWriter<wire::StreamResponse>* writer) override {
    const int open = ++open_;
    for (int most = mostOpen_; open > most && !mostOpen_.compare_exchange_weak(most, open);) {
    }
    {
      std::lock_guard lock(mutex_);
      streamed_.insert(request->channel_id());
    }
    wire::StreamResponse greeting;
    auto* metadata = greeting.mutable_metadata();
    metadata->set_channel_id(request->channel_id());
    metadata->set_channel_name("Channel " + request->channel_id());
    metadata->set_language_code("en");
    metadata->set_is_active(true);
    bool writing = writer->Write(greeting);
    if (writing && !request->group_id().empty()) {
      wire::StreamResponse update;
      {
        std::lock_guard lock(mutex_);
        if (request->group_id() == groupID_) {
          update.mutable_group_membership_update()->set_group_id(groupID_);
          for (const auto& member : groupMembers_) {
            auto* info = update.mutable_group_membership_update()->add_channels();
            info->set_channel_id(member.id);
            info->set_channel_name(member.name);
            info->set_language_code("en");
          }
        }
      }
      if (update.has_group_membership_update()) writing = writer->Write(update);
    }
    std::size_t sent = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    while (writing && !context->IsCancelled() && !stopping_) {
      std::vector<std::string> next;
      {
        // Woken by what is said and by stopping; a cancelled call is noticed within the step.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 200ms, [&] { return stopping_ || said_.size() > sent; });
        next.assign(said_.begin() + static_cast<std::ptrdiff_t>(sent), said_.end());
      }
      for (const auto& text : next) {
        QVTranscript::Entry entry;
        entry.set_text(text);
        entry.mutable_date()->set_seconds(std::time(nullptr));
        wire::StreamResponse response;
        response.mutable_entry()->set_entry_data(entry.SerializeAsString());
        response.mutable_entry()->set_sequence_number(++sent);
        writing = writing && writer->Write(response);
        lastWrite = std::chrono::steady_clock::now();
      }
      // A keep-alive names only the channel, as a publisher's does.
      if (writing && std::chrono::steady_clock::now() - lastWrite > 5s) {
        wire::StreamResponse keepAlive;
        keepAlive.mutable_metadata()->set_channel_id(request->channel_id());
        writing = writer->Write(keepAlive);
        lastWrite = std::chrono::steady_clock::now();
      }
    }
    --open_;
    return grpc::Status::OK;
  }

 private:
  const std::vector<Channel> channels_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};
  std::atomic<int> mostOpen_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> said_;
  std::string groupID_;
  std::vector<Channel> groupMembers_;
  std::set<std::string> streamed_;
  std::unique_ptr<grpc::Server> server_;
};

// A subscription by address to `channelID` at 127.0.0.1:`port`.
CommunicationChannel subscription(const QString& name, std::uint16_t port, const std::string& channelID) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource remote(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), port});
  remote.channelID = QString::fromStdString(channelID);
  channel.source = remote;
  return channel;
}

std::string rowSays(const CommunicationChannel& channel, const std::string& shows) {
  return "Row " + UuidRawValue::toStdString(channel.id) + " shows " + shows;
}

// Every line of `output` holding `part`.
QList<QByteArray> linesWith(const QByteArray& output, const QByteArray& part) {
  QList<QByteArray> found;
  for (const auto& line : output.split('\n')) {
    if (line.contains(part)) found.append(line);
  }
  return found;
}

// The "data" array of a paged local API answer, empty when there is none.
QJsonArray pagedData(const QByteArray& response) {
  const auto body = response.mid(response.indexOf("\r\n\r\n") + 4);
  return QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
}

// A loopback port that takes connections (the system completes them) and never answers.
struct SilentPort {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  SilentPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(socket, 16) != 0) {
      return;
    }
    port = ntohs(address.sin_port);
  }
  ~SilentPort() {
    if (socket >= 0) ::close(socket);
  }
};

// A hostile publisher's entry arrives with its controls and reordering marks replaced (so it
// can neither hide nor reverse what the transcript shows) and its line breaks, of any kind,
// as lines: in the echo of the transcript (one line per entry) and in the entry the local API
// gives back.
TEST(SharingApp, APublishersEntryTextIsCleanedLikeItsNamesKeepingItsLines) {
  TestPublisher publisher(std::vector<TestPublisher::Channel>{{"feed-1", "Feed"}});
  TemporaryHome home;
  const auto feed = subscription(QStringLiteral("Feed"), publisher.port(), "feed-1");
  const auto apiPort = storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscriber"));
    configuration.add(feed);
    writer.setConfiguration(configuration);
  });
  const QString echoPath = home.path(QStringLiteral("transcript.txt"));
  auto environment = home.environment();
  environment.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoPath);
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Network stream connected for Feed"); }, 60s)) << app.output();

  // Right-to-left override, bell, escape, tab; CR LF, a lone CR, a line separator, a vertical tab.
  publisher.say("gnp\u202E.exe ring\x07 esc\x1b[31m tab\there\r\nsecond\rthird\u2028fourth\vfifth");
  const QString cleaned = QStringLiteral("gnp\uFFFD.exe ring\uFFFD esc\uFFFD[31m tab here\nsecond\nthird\nfourth\nfifth");

  QStringList echoed;
  ASSERT_TRUE(waitUntil([&] {
    echoed.clear();
    for (const auto& entry : readEcho(echoPath)) {
      if (entry.channel == feed.id) echoed.append(entry.text);
    }
    return !echoed.isEmpty();
  }, 60s)) << app.output();
  EXPECT_EQ(echoed, QStringList{QString(cleaned).replace(QLatin1Char('\n'), QLatin1Char(' '))});

  const QString feedID = UuidRawValue::toText(feed.id);
  QStringList stored;
  ASSERT_TRUE(waitUntil([&] {
    stored.clear();
    for (const auto& entry : pagedData(apiRequest(apiPort, "GET", "/api/v1/transcript"))) {
      const auto object = entry.toObject();
      if (object.value(QStringLiteral("channelId")).toString().compare(feedID, Qt::CaseInsensitive) == 0) {
        stored.append(object.value(QStringLiteral("text")).toString());
      }
    }
    return !stored.isEmpty();
  }, 30s)) << app.output();
  EXPECT_EQ(stored, QStringList{cleaned});

  EXPECT_TRUE(app.terminate()) << app.output();
}

// Quitting with a subscription streaming: the local API closes first, then the channel stops
// and its stream ends as stopped, not as a failure; nothing is retried and the program ends
// normally.
TEST(SharingApp, QuittingEndsAStreamingSubscriptionAsStopped) {
  TestPublisher publisher(std::vector<TestPublisher::Channel>{{"feed-1", "Feed"}});
  TemporaryHome home;
  const auto feed = subscription(QStringLiteral("Feed"), publisher.port(), "feed-1");
  const auto apiPort = storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscriber"));
    configuration.add(feed);
    writer.setConfiguration(configuration);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Network stream connected for Feed"); }, 60s)) << app.output();
  ASSERT_TRUE(apiAnswers(apiPort)) << app.output();
  const auto before = app.outputSize();

  EXPECT_TRUE(app.terminate()) << app.output();
  const QByteArray quitting = app.outputSince(before);
  for (const char* failure : {"Stream error", "Network connection failed", "Network error for", "Scheduling reconnection"}) {
    EXPECT_FALSE(quitting.contains(failure)) << failure << "\n" << quitting.toStdString();
  }
  const auto apiClosed = quitting.indexOf("Application API server stopped");
  const auto channelsStop = quitting.indexOf("Quitting: stopping the channels");
  ASSERT_GE(apiClosed, 0) << quitting.toStdString();
  EXPECT_LT(apiClosed, channelsStop) << quitting.toStdString();
}

// Quitting with in-process speech channels capturing and a subscription streaming: the
// runtimes stop as the last step, the audio one (its server connection closed) before the
// application's; what goes after them finds nothing to wait for, and the program ends with
// status 0 and no sanitizer report.
TEST(SharingApp, QuittingStopsTheRuntimesLastWhileChannelsCaptureAndStream) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource first(uniqueName(QStringLiteral("quorvel_rt_a_")), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_rt_b_")), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 30s));
  TestPublisher publisher(std::vector<TestPublisher::Channel>{{"feed-1", "Feed"}});
  TemporaryHome home;
  const auto feed = subscription(QStringLiteral("Feed"), publisher.port(), "feed-1");
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Capturing and subscribed"));
    for (const auto* source : {&first, &second}) {
      const auto device = deviceNamed(source->name());
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = source->name();
      configuration.add(channel);
      configuration.assignInput(*device, device->inputChannels.front(), channel.id);
    }
    configuration.add(feed);
    writer.setSpeechEngine(SpeechEngine::apple26(true));
    writer.setConfiguration(configuration);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Network stream connected for Feed"); }, 60s)) << app.output();
  for (const auto* source : {&first, &second}) {
    ASSERT_TRUE(waitUntil([&] { return capturedByItsChannel(app.pid(), source->name(), false); }, 120s))
        << source->name().toStdString() << "\n" << app.output();
  }
  const auto before = app.outputSize();

  EXPECT_TRUE(app.terminate()) << app.whereItIs() << app.output();
  const QByteArray quitting = app.outputSince(before);
  std::vector<qsizetype> at;
  for (const char* step : {"Quitting: closing the windows", "Quitting: stopping the runtimes",
                           "Quitting: the audio runtime stopped and the audio server connection closed",
                           "Quitting: the actor runtime stopped", "Quitting: done"}) {
    at.push_back(quitting.indexOf(step));
    EXPECT_GE(at.back(), 0) << step << "\n" << quitting.toStdString();
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << quitting.toStdString();
  for (const char* failure : {"Sanitizer", "runtime error:", "did not stop in time", "Quitting took longer than",
                              "still running after"}) {
    EXPECT_FALSE(quitting.contains(failure)) << failure << "\n" << quitting.toStdString();
  }
}

// A subscription to a port that takes the connection and never answers: the channel's row
// says in words why, and keeps saying it while the next attempt runs.
TEST(SharingApp, APublisherThatNeverAnswersIsNamedInTheRowWhileItRetries) {
  const SilentPort silent;
  ASSERT_NE(silent.port, 0);
  TemporaryHome home;
  const auto quiet = subscription(QStringLiteral("Quiet"), silent.port, "quiet-1");
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscriber"));
    configuration.add(quiet);
    writer.setConfiguration(configuration);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  const std::string reason = "last failure: No answer from 127.0.0.1:" + std::to_string(silent.port) + " (timed out)";
  const auto first = rowSays(quiet, "network state reconnecting, attempt: 1, " + reason);
  const auto second = rowSays(quiet, "network state reconnecting, attempt: 2, " + reason);
  ASSERT_TRUE(waitUntil([&] { return app.said(first.c_str()) && app.said(second.c_str()); }, 120s)) << app.output();
  // From the first failure on, every state the row showed still said why.
  const QByteArray output = app.outputSince(0);
  const auto rowLines = linesWith(output.mid(output.indexOf(first.c_str())), QByteArray::fromStdString(rowSays(quiet, "")));
  for (const auto& line : rowLines) EXPECT_TRUE(line.contains(reason.c_str())) << line.toStdString();

  EXPECT_TRUE(app.terminate()) << app.output();
}

// Sharing bound to the loopback interface by name, as a person may type it: the server
// starts there and answers.
TEST(SharingApp, SharingOnTheLoopbackInterfaceByNameAnswers) {
  TemporaryHome home;
  const auto port = freePort<QTcpServer>();
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  stage.source = LocalAudioSource{std::nullopt, std::nullopt, true, QString()};
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Publisher"));
    configuration.add(stage);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("Loopback Only");
    network.port = port;
    network.interface = QStringLiteral("lo");
    writer.setNetworkSettings(network);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  ActorRuntime runtime(1);
  std::optional<wire::DiscoveryResponse> answer;
  ASSERT_TRUE(waitUntil([&] {
    std::promise<std::optional<wire::DiscoveryResponse>> reply;
    SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), port,
                                       [&reply](tl::expected<wire::DiscoveryResponse, ClientError> result) {
                                         reply.set_value(result ? std::optional(*result) : std::nullopt);
                                       });
    answer = reply.get_future().get();
    return answer.has_value() && answer->channels_size() > 0;
  }, 60s)) << app.output();
  EXPECT_EQ(answer->machine_name(), "Loopback Only");
  EXPECT_FALSE(app.said("Sharing server not started")) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

}  // namespace quorvel::test::sharing_end_to_end
