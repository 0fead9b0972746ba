#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace grpc {
class Channel;
}

namespace quorvel {

class ActorRuntime;

// The connections the subscriptions of one actor runtime hold to publishers: every subscription
// to the same host and port streams over one gRPC channel (one TCP connection, one set of
// descriptors), which goes with its last user. Passwords travel in each call, so they do not
// split connections. Thread-safe.
class SharingConnections {
 public:
  // The runtime's own registry, made at first use and gone with the runtime.
  static SharingConnections& of(ActorRuntime& runtime);

  // The connection to host:port shared with every other caller. One that has failed is not
  // handed out again: its users keep their streams on it while a new one serves the next callers.
  std::shared_ptr<grpc::Channel> connection(const QString& host, std::uint16_t port);

  // A caller lost its stream on `channel` in a way that may be the connection's fault (no answer,
  // silence): the next callers get a new connection. The others' streams on it stay.
  void retire(const std::shared_ptr<grpc::Channel>& channel);

  // Connections still in use, for tests and figures.
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<QString, std::uint16_t>, std::weak_ptr<grpc::Channel>> connections_;
};

}  // namespace quorvel
