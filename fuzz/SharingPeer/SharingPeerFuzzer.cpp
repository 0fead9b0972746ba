// What a sharing peer streams to a subscriber: StreamResponse messages (entries, channel
// metadata, errors, group membership updates), length-delimited one after another. Each is
// handed to a subscribed client as its gRPC reader hands it over; the entries it yields go
// into a transcript, the membership updates into the data controller's mirror of a
// subscribed remote group. The mirror must keep its local members and its group.
#include "Data/DataTestSupport.h"
#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "Support/QuietLogs.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntryRecord.h"

#include <QCoreApplication>

#include <boost/asio/post.hpp>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/delimited_message_util.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace quorvel;

namespace {

constexpr int kMaxMessages = 64;
const QString kGroupID = QStringLiteral("G1");

// A port that takes connections and never answers them: the subscription's call stays open
// (until gRPC gives up on the handshake, when a new one is made).
std::uint16_t silentPort() {
  static const std::uint16_t port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    return ntohs(address.sin_port);
  }();
  return port;
}

// gRPC runs the callbacks of every channel's calls on threads it starts for the first channel
// and joins when the last one goes: a subscription ended by an input would cost that each
// time. A channel that outlives every subscription, with a call made on it, keeps them.
void keepCallbackThreads() {
  struct Keeper {
    std::shared_ptr<grpc::Channel> channel;
    grpc::ClientContext context;
    grpc::ByteBuffer request, response;
  };
  static Keeper* const keeper = [] {
    auto* made = new Keeper;
    made->channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(silentPort()), grpc::InsecureChannelCredentials());
    made->context.set_deadline(std::chrono::system_clock::now());
    grpc::Slice empty;
    made->request = grpc::ByteBuffer(&empty, 1);
    std::promise<void> done;
    grpc::GenericStub(made->channel)
        .UnaryCall(&made->context, "/fuzz/Keep", grpc::StubOptions(), &made->request, &made->response,
                   [&](const grpc::Status&) { done.set_value(); });
    done.get_future().wait();
    return made;
  }();
  (void)keeper;
}

template <typename F>
void onStrand(const TranscriptBroadcastClient& client, F f) {
  std::promise<void> done;
  boost::asio::post(client.strand(), [&] {
    f();
    done.set_value();
  });
  done.get_future().wait();
}

// A subscription to channel C1 of remote group G1, confirmed by the publisher's metadata.
struct Subscription {
  std::shared_ptr<TranscriptBroadcastClient> client;
  std::shared_ptr<TranscriptBroadcastClient::EntryStream> entries;
  std::mutex mutex;
  std::vector<TranscriptBroadcastClient::GroupMembershipUpdate> updates;

  explicit Subscription(ActorRuntime& runtime) {
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), silentPort()});
    source.channelID = QStringLiteral("C1");
    source.groupID = kGroupID;
    client = TranscriptBroadcastClient::create(runtime, {source, QStringLiteral("Fuzz"), QStringLiteral("F1")});
    client->setOnGroupMembershipUpdate([this](const TranscriptBroadcastClient::GroupMembershipUpdate& update) {
      std::lock_guard lock(mutex);
      updates.push_back(update);
    });
    client->connect({}, std::nullopt, [this](auto result) {
      if (result) entries = *result;
    });
    sharing::StreamResponse confirmation;
    confirmation.mutable_metadata()->set_channel_id("C1");
    onStrand(*client, [&] { client->deliver(1, confirmation); });
    if (!entries) std::abort();
  }
  ~Subscription() {
    std::promise<void> done;
    client->disconnect([&] { done.set_value(); });
    done.get_future().wait();
  }
};

struct Subscriber {
  ActorRuntime runtime{1};
  test::ControllerHarness harness;
  std::unique_ptr<DataController> controller;
  QList<CommunicationItem> items;
  Transcript transcript;
  std::unique_ptr<Subscription> subscription;

  Subscriber() {
    controller = harness.make(std::chrono::hours(1), std::chrono::hours(1));
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("10.0.0.5"), 25000});
    source.machineName = QStringLiteral("Studio");
    source.channelID = QStringLiteral("C1");
    source.channelName = QStringLiteral("Stage");
    source.groupID = kGroupID;
    source.groupPassword = QStringLiteral("group-secret");
    CommunicationChannel templ(QUuid::createUuid());
    templ.name = QStringLiteral("Stage");
    templ.source = source;
    source.channelID = QStringLiteral("C2");
    CommunicationChannel other(QUuid::createUuid());
    other.name = QStringLiteral("Foyer");
    other.source = source;
    CommunicationChannel local(QUuid::createUuid());
    local.name = QStringLiteral("Mic");
    CommunicationGroup group(QUuid::createUuid());
    group.name = QStringLiteral("Remote group");
    group.channels = {templ.id, other.id, local.id};
    items = {local, templ, other, group};
    reset();
  }

  void reset() {
    controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels(items); });
  }

  // The local member and the group itself outlast any update.
  void checkMirror() const {
    const auto& now = controller->configuration().channels();
    const auto has = [&](const QUuid& id) {
      return std::any_of(now.begin(), now.end(), [&](const CommunicationItem& item) { return item.id() == id; });
    };
    if (!has(items[0].id()) || !has(items[3].id())) std::abort();
  }
};

Subscriber& subscriber() {
  static int argc = 1;
  static char name[] = "fuzz_sharingpeer";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  fuzz::quietLogs();
  keepCallbackThreads();
  static Subscriber* shared = new Subscriber;
  return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<sharing::StreamResponse> messages;
  google::protobuf::io::ArrayInputStream bytes(data, static_cast<int>(size));
  while (messages.size() < kMaxMessages) {
    sharing::StreamResponse message;
    bool cleanEnd = false;
    if (!google::protobuf::util::ParseDelimitedFromZeroCopyStream(&message, &bytes, &cleanEnd)) break;
    messages.push_back(std::move(message));
  }
  if (messages.empty()) return 0;

  auto& s = subscriber();
  // An error from the peer ends a subscription (and so may gRPC): the next input subscribes again.
  if (!s.subscription || s.subscription->client->state() != TranscriptBroadcastClient::ConnectionState::connected) {
    s.subscription.reset();
    s.subscription = std::make_unique<Subscription>(s.runtime);
  }
  auto& subscription = *s.subscription;
  onStrand(*subscription.client, [&] {
    for (auto& message : messages) subscription.client->deliver(1, std::move(message));
  });

  const QUuid channelID = s.items[1].id();
  while (auto entry = subscription.entries->tryNext()) {
    s.transcript.addOrUpdateEntry(TranscriptEntryRecord::fromTimestamp(entry->has_date() ? &entry->date() : nullptr),
                                  QString::fromStdString(entry->text()), entry->partial(), channelID,
                                  TranscriptEntryRecord::fromEntrySource(static_cast<int>(entry->source())));
  }
  std::vector<TranscriptBroadcastClient::GroupMembershipUpdate> updates;
  {
    std::lock_guard lock(subscription.mutex);
    updates.swap(subscription.updates);
  }
  for (const auto& update : updates) {
    QList<RemoteChannelInfo> channels;
    for (const auto& channel : update.channels) channels.append(SharingRemoteMachineDirectory::remoteChannel(channel));
    s.controller->handleGroupMembershipUpdate(update.groupID, channels);
    s.checkMirror();
  }
  // Each input starts from the same subscriber state (and frees what it made).
  if (!updates.empty()) s.reset();
  if (!s.transcript.entries().isEmpty()) s.transcript.clearAllEntries();
  return 0;
}

// The subscriber lives across inputs (a running subscription, a controller with its
// configuration), so most inputs end with more allocated than freed and libFuzzer's leak check
// after each would scan the whole heap: it is off here; the memory limit still catches growth.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char noLeakChecks[] = "-detect_leaks=0";
  static std::vector<char*> arguments;
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, noLeakChecks);  // a flag given on the command line still wins
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  return 0;
}
