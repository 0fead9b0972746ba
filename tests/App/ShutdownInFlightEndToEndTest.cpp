#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "Model/NetworkSettings.h"
#include "NetworkBroadcast/TranscriptSharingService.h"
#include "RunningApplication.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Reads what arrives on a socket in a thread of its own until stopped; `take` gets each
// datagram or piece of a stream, with the descriptor it came on. A listening socket's
// connections are accepted and sent `greeting` first.
class SocketWatch {
 public:
  using Take = std::function<void(int fd, const QByteArray& bytes)>;

  SocketWatch(int fd, bool accepting, Take take, QByteArray greeting = {})
      : fd_(fd), accepting_(accepting), take_(std::move(take)), greeting_(std::move(greeting)) {
    if (fd_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~SocketWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : accepted_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (const int fd : accepted_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (const auto& entry : fds) {
        if (!(entry.revents & (POLLIN | POLLHUP))) continue;
        if (entry.fd == fd_ && accepting_) {
          const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0) continue;
          accepted_.push_back(client);
          if (!greeting_.isEmpty()) ::send(client, greeting_.constData(), greeting_.size(), MSG_NOSIGNAL);
          continue;
        }
        char buffer[9000];
        const auto got = ::recv(entry.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          take_(entry.fd, QByteArray(buffer, static_cast<qsizetype>(got)));
        } else if (entry.fd != fd_) {
          std::erase(accepted_, entry.fd);
          ::close(entry.fd);
        }
      }
    }
  }

  const int fd_;
  const bool accepting_;
  const Take take_;
  const QByteArray greeting_;
  std::vector<int> accepted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A machine on loopback that takes every connection and greets it as an HTTP/2 server does
// (its settings, and the acknowledgement of the client's), so that gRPC sends its calls, and
// then reads what it is sent, never answering: the calls wait.
class SilentMachine {
 public:
  SilentMachine()
      : watch_(
            listening(), true,
            [this](int fd, const QByteArray& bytes) {
              std::lock_guard lock(mutex_);
              received_[fd] += bytes;
            },
            QByteArray("\0\0\0\x04\0\0\0\0\0" "\0\0\0\x04\x01\0\0\0\0", 18)) {}

  std::uint16_t port() const { return port_; }
  // True once one connection has sent `text` (a method's path goes out as it is).
  bool heard(const QByteArray& text) {
    std::lock_guard lock(mutex_);
    for (const auto& [fd, bytes] : received_) {
      if (bytes.contains(text)) return true;
    }
    return false;
  }

 private:
  int listening() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(fd, 16) == 0) {
      port_ = ntohs(address.sin_port);
    }
    return fd;
  }

  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::map<int, QByteArray> received_;
  SocketWatch watch_;
};

// The multicast DNS questions asked on loopback (where the test Avahi daemon works): counts
// those that name `label`.
class MdnsQuestions {
 public:
  explicit MdnsQuestions(const QByteArray& label)
      : watch_(joined(), false, [this, label](int, const QByteArray& bytes) {
          if (bytes.contains(label)) ++asked_;
        }) {}

  bool listening() const { return listening_; }
  int asked() const { return asked_; }

 private:
  int joined() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(5353);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq group{};
    group.imr_multiaddr.s_addr = inet_addr("224.0.0.251");
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    return fd;
  }

  bool listening_ = false;
  std::atomic<int> asked_{0};
  SocketWatch watch_;
};

// Another sharing machine, announced on loopback: its arrival changes the list of machines
// the application found, which makes it ask its network channels' machines for their
// channel lists.
struct AnnouncedMachine {
  ActorRuntime runtime{2};
  TranscriptSharingService sharing;
  QString name = QStringLiteral("Arriving %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(6));

  AnnouncedMachine() : sharing(runtime, QStringLiteral("ARRIVING-") + QUuid::createUuid().toString(QUuid::Id128)) {
    CommunicationChannel stage(QUuid::createUuid());
    stage.name = QStringLiteral("Stage");
    LocalAudioSource local;
    local.shareOnNetwork = true;
    stage.source = local;
    NetworkSettings settings;
    settings.enabled = true;
    settings.broadcastName = name;
    settings.port = freePort<QTcpServer>();
    sharing.applyConfiguration(settings, {stage}, std::nullopt);
  }
};

// A configuration whose one network channel follows a machine at `host`:`port`, with sharing
// on so that the application browses for other machines.
void storeNetworkChannel(const TemporaryHome& home, const QString& host, std::uint16_t port) {
  writeStoredSettings(home, [&](DataController& writer) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Remote");
    NetworkChannelSource remote(NetworkChannelSource::ManualConnection{host, port});
    remote.channelID = UuidRawValue::toText(QUuid::createUuid());
    channel.source = remote;
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Following"));
    configuration.add(channel);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("Follower %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
    network.port = freePort<QTcpServer>();
    writer.setNetworkSettings(network);
  });
}

// The application's environment with its sanitizer reports (if it is built with them) going
// to `folder`, which the test reads.
QProcessEnvironment reportingTo(QProcessEnvironment environment, const QString& folder) {
  for (const auto& [variable, file] : {std::pair{"ASAN_OPTIONS", "asan"}, std::pair{"UBSAN_OPTIONS", "ubsan"}}) {
    const QString name = QString::fromLatin1(variable);
    QString options = environment.value(name);
    if (!options.isEmpty()) options += QLatin1Char(':');
    environment.insert(name, options + QStringLiteral("log_path=") + folder + QLatin1Char('/') + QString::fromLatin1(file));
  }
  return environment;
}

QString reportsIn(const QString& folder) {
  QString text;
  for (const auto& name : QDir(folder).entryList(QDir::Files)) {
    QFile report(folder + QLatin1Char('/') + name);
    if (report.open(QIODevice::ReadOnly)) text += QStringLiteral("== %1\n%2\n").arg(name, QString::fromUtf8(report.read(8000)));
  }
  return text;
}

}  // namespace

// Quitting while the application asks a machine that never answers for its channel list:
// the call is cancelled and awaited before the actors stop, the application ends normally and
// no sanitizer reports anything.
TEST(ShutdownInFlight, QuittingWhileAChannelListWaitsOnAMachineThatNeverAnswers) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  SilentMachine silent;
  ASSERT_NE(silent.port(), 0);
  TemporaryHome home;
  storeNetworkChannel(home, QStringLiteral("127.0.0.1"), silent.port());
  QTemporaryDir reports;
  RunningApp app(reportingTo(home.environment(), reports.path()));
  ASSERT_TRUE(app.launched()) << app.output();

  AnnouncedMachine arriving;
  ASSERT_TRUE(waitUntil([&] { return silent.heard("GetAvailableChannels"); }, 60s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_TRUE(app.said("Quitting: cancelled the calls and lookups in flight (")) << app.output();
  EXPECT_EQ(reportsIn(reports.path()), QString());
}

// The same while a ".local" name nobody announces is being looked up over multicast DNS (by the
// channel-list questions and by the channel's own connection).
TEST(ShutdownInFlight, QuittingWhileALocalNameIsLookedUp) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const QByteArray label = "qv-nobody-" + QUuid::createUuid().toString(QUuid::Id128).left(10).toLatin1();
  MdnsQuestions questions(label);
  ASSERT_TRUE(questions.listening());
  TemporaryHome home;
  storeNetworkChannel(home, QString::fromLatin1(label + ".local"), 7);
  QTemporaryDir reports;
  AnnouncedMachine arriving;
  RunningApp app(reportingTo(home.environment(), reports.path()));
  ASSERT_TRUE(app.launched()) << app.output();

  // A question on the wire belongs to a lookup under way: Avahi gives one up only after a few
  // seconds.
  ASSERT_TRUE(waitUntil([&] { return questions.asked() > 0; }, 60s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(reportsIn(reports.path()), QString());
}
