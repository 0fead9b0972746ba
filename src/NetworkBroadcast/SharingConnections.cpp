#include "NetworkBroadcast/SharingConnections.h"

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/SharingChannel.h"

#include <grpcpp/channel.h>

#include <algorithm>

namespace quorvel {

namespace {

// Lives as a service of the runtime's io_context, so every runtime has its own registry.
class ConnectionsService : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;

  explicit ConnectionsService(boost::asio::execution_context& context) : service(context) {}

  SharingConnections connections;

 private:
  void shutdown() override {}
};

}  // namespace

SharingConnections& SharingConnections::of(ActorRuntime& runtime) {
  return boost::asio::use_service<ConnectionsService>(static_cast<boost::asio::execution_context&>(runtime.context()))
      .connections;
}

std::shared_ptr<grpc::Channel> SharingConnections::connection(const QString& host, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  std::erase_if(connections_, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = connections_[{host, port}];
  if (auto channel = slot.lock()) {
    // Waiting out gRPC's reconnect back-off would hold a new subscription back for up to two
    // minutes after the publisher came back; a fresh connection dials at once.
    if (channel->GetState(false) != GRPC_CHANNEL_TRANSIENT_FAILURE) return channel;
  }
  auto channel = makeSharingChannel(host, port);
  slot = channel;
  return channel;
}

void SharingConnections::retire(const std::shared_ptr<grpc::Channel>& channel) {
  if (!channel) return;
  std::lock_guard lock(mutex_);
  std::erase_if(connections_, [&](const auto& entry) { return entry.second.lock() == channel; });
}

std::size_t SharingConnections::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& entry) { return !entry.second.expired(); }));
}

}  // namespace quorvel
