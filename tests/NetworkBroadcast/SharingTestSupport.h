#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include <QString>

#include <avahi-client/client.h>
#include <avahi-common/simple-watch.h>
#include <boost/asio/post.hpp>
#include <grpcpp/impl/serialization_traits.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::test {

// The name the local Avahi daemon announces for this machine ("host.local").
inline QString avahiHostName() {
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  int error = 0;
  AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
  QString name;
  if (client) {
    if (const char* fqdn = avahi_client_get_host_name_fqdn(client)) name = QString::fromUtf8(fqdn);
    avahi_client_free(client);
  }
  avahi_simple_poll_free(poll);
  return name;
}

// A loopback port this test holds, so no other can take it meanwhile: bound but not listened
// on it refuses connections; listened on but never accepted from it stays silent. Port 0 if
// it could not be had.
struct HeldLoopbackPort {
  explicit HeldLoopbackPort(bool listening) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && (!listening || ::listen(fd, 4) == 0)) {
      port = ntohs(address.sin_port);
    }
  }
  ~HeldLoopbackPort() {
    if (fd >= 0) ::close(fd);
  }
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

  const int fd;
  int port = 0;
};

// Runs fn on `strand` and returns its result.
template <typename F>
auto onStrand(const ActorRuntime::Strand& strand, F fn) -> decltype(fn()) {
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto future = task.get_future();
  boost::asio::post(strand, [&task] { task(); });
  return future.get();
}

// Makes and starts `server` on `strand` on a free loopback port, answering as machine "M1"
// ("Studio") with these channels and groups, behind `machinePassword` (empty: none); its port, or
// -1 when it did not start.
inline int startLoopbackSharingServer(const ActorRuntime::Strand& strand, std::shared_ptr<TranscriptBroadcastServer>& server,
                                      std::vector<TranscriptBroadcastServer::BroadcastChannel> channels,
                                      std::vector<TranscriptBroadcastServer::BroadcastGroup> groups = {},
                                      const std::string& machinePassword = {}) {
  TranscriptBroadcastServer::Configuration configuration;
  configuration.port = 0;
  configuration.host = "127.0.0.1";
  configuration.machinePassword = machinePassword;
  configuration.machineID = "M1";
  configuration.machineName = "Studio";
  return onStrand(strand, [&] {
    server = TranscriptBroadcastServer::create(strand, configuration);
    server->setChannels(std::move(channels));
    if (!groups.empty()) server->setGroups(std::move(groups));
    auto started = server->start();
    return started ? *started : -1;
  });
}

// Stops and lets go of a server started by startLoopbackSharingServer, if there is one.
inline void stopLoopbackSharingServer(const ActorRuntime::Strand& strand, std::shared_ptr<TranscriptBroadcastServer>& server) {
  if (server) onStrand(strand, [&] { server->stop(); server.reset(); });
}

// Waits for a future with a generous bound; fails the test by returning nothing.
template <typename T>
std::optional<T> await(std::future<T>& future, std::chrono::seconds bound = std::chrono::seconds(30)) {
  if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// A subscriber stream that records what it is sent. `answer` false makes every send fail;
// `hold` keeps sends unanswered (a stalled subscriber).
class RecordingStream : public ResponseStream {
 public:
  enum class Mode { answer, fail, hold };
  explicit RecordingStream(Mode mode = Mode::answer) : mode_(mode) {}

  using ResponseStream::send;

  void send(grpc::ByteBuffer bytes, Completion done) override {
    sharing::StreamResponse message;
    const bool parsed = grpc::SerializationTraits<sharing::StreamResponse>::Deserialize(&bytes, &message).ok();
    {
      std::lock_guard lock(mutex_);
      if (parsed) messages_.push_back(message);
      if (mode_ == Mode::hold) {
        held_.push_back(std::move(done));
        return;
      }
    }
    if (done) done(mode_ == Mode::answer);
  }
  void close(grpc::Status status) override {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closeStatus_ = status;
  }

  std::vector<sharing::StreamResponse> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<sharing::StreamResponse> entries() const {
    std::vector<sharing::StreamResponse> out;
    for (auto& m : messages()) {
      if (m.has_entry()) out.push_back(m);
    }
    return out;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  Mode mode_;
  mutable std::mutex mutex_;
  std::vector<sharing::StreamResponse> messages_;
  std::vector<Completion> held_;
  bool closed_ = false;
  grpc::Status closeStatus_;
};

}  // namespace quorvel::test
