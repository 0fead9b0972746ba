/*
 * Adapts Bonjour discovery and the sharing calls to the directory interface. subscribe() wraps a
 * stream of service lists, and both availableChannels() overloads hand their question to
 * SharingCalls with a completion wrapped by converted(), which turns the answer into
 * RemoteMachineChannels or the error into text. The runtime is held by reference and has to
 * outlive the directory.
 */
#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"

#include "NetworkBroadcast/PeerText.h"
#include "NetworkBroadcast/SharingCalls.h"

#include <boost/asio/bind_executor.hpp>

#include <utility>

namespace quorvel {
namespace {

class StreamSubscription : public DiscoveredServicesSubscription {
 public:
  StreamSubscription(ActorRuntime::Executor executor, std::shared_ptr<BonjourDiscovery::ServicesStream> stream)
      : executor_(std::move(executor)), stream_(std::move(stream)) {}

  // Dropping the stream ends the subscription; a pending request completes with none.
  ~StreamSubscription() override { stream_->cancelWaiting(); }

  // A stream error reaches the caller as an empty optional, without its code. The handler captures
  // only `done`, not this object, so it may still run after the subscription has been destroyed.
  void next(NextCompletion done) override {
    stream_->asyncNext(boost::asio::bind_executor(
        executor_, [done = std::move(done)](boost::system::error_code error, std::optional<QList<DiscoveredService>> list) {
          if (error) list.reset();
          done(std::move(list));
        }));
  }

 private:
  ActorRuntime::Executor executor_;
  std::shared_ptr<BonjourDiscovery::ServicesStream> stream_;
};

// Only the description of a ClientError is passed on, so callers can show the reason but not
// branch on its kind.
SharingCalls::Completion<sharing::DiscoveryResponse> converted(RemoteMachineDirectory::ChannelsCompletion done) {
  return [done = std::move(done)](tl::expected<sharing::DiscoveryResponse, ClientError> result) {
    if (!result) {
      done(tl::make_unexpected(RemoteQueryError{result.error().description()}));
      return;
    }
    done(SharingRemoteMachineDirectory::machineChannels(*result));
  };
}

}  // namespace

SharingRemoteMachineDirectory::SharingRemoteMachineDirectory(ActorRuntime& runtime,
                                                             std::shared_ptr<BonjourDiscovery> discovery)
    : runtime_(runtime), discovery_(std::move(discovery)) {}

std::unique_ptr<DiscoveredServicesSubscription> SharingRemoteMachineDirectory::subscribe() {
  return std::make_unique<StreamSubscription>(runtime_.executor(), discovery_->servicesStream());
}

void SharingRemoteMachineDirectory::availableChannels(const DiscoveredService& service, ChannelsCompletion done) {
  SharingCalls::getAvailableChannels(runtime_, service, converted(std::move(done)));
}

void SharingRemoteMachineDirectory::availableChannels(const QString& host, std::uint16_t port,
                                                      ChannelsCompletion done) {
  SharingCalls::getAvailableChannels(runtime_, host, port, converted(std::move(done)));
}

RemoteChannelInfo SharingRemoteMachineDirectory::remoteChannel(const SharedChannelInfo& info) {
  return RemoteChannelInfo{info.id, info.name, info.requiresPassword, info.languageCode};
}

// Keeps the machine's ID, name and channels; its groups, protocol version and whether it wants a
// machine password are left out.
RemoteMachineChannels SharingRemoteMachineDirectory::machineChannels(const sharing::DiscoveryResponse& response) {
  RemoteMachineChannels machine;
  machine.machineID = PeerText::name(response.machine_id());
  machine.machineName = PeerText::label(response.machine_name());
  for (const auto& channel : response.channels()) {
    machine.channels.append(remoteChannel(SharedChannelInfo::fromMessage(channel)));
  }
  return machine;
}

}  // namespace quorvel
