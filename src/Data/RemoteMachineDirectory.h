#pragma once

#include "Data/RemoteChannelInfo.h"
#include "Data/RemoteQueryError.h"
#include "Model/DiscoveredService.h"

#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// One follower of the discovered-machine list. Dropping it ends the subscription.
class DiscoveredServicesSubscription {
 public:
  // A list, or none once the subscription has finished. May run on any thread, and also
  // after the subscription was dropped (then with none).
  using NextCompletion = std::function<void(std::optional<QList<DiscoveredService>>)>;

  virtual ~DiscoveredServicesSubscription() = default;

  // The next whole list after a settled change (nothing is replayed at once). One request at
  // a time; lists that arrive meanwhile are kept, the oldest dropped first when many pile up.
  virtual void next(NextCompletion done) = 0;
};

// The other sharing machines on the network, as the data controller needs them: the lists
// that discovery finds, and the question which channels a machine shares.
class RemoteMachineDirectory {
 public:
  // May run on any thread.
  using ChannelsCompletion = std::function<void(tl::expected<RemoteMachineChannels, RemoteQueryError>)>;

  virtual ~RemoteMachineDirectory() = default;

  virtual std::unique_ptr<DiscoveredServicesSubscription> subscribe() = 0;
  // Tries the discovered machine's addresses until one answers.
  virtual void availableChannels(const DiscoveredService& service, ChannelsCompletion done) = 0;
  virtual void availableChannels(const QString& host, std::uint16_t port, ChannelsCompletion done) = 0;
};

}  // namespace quorvel
