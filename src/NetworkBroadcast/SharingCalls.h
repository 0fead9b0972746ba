#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Model/DiscoveredService.h"
#include "NetworkBroadcast/ClientError.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>

namespace quorvel {

// Single questions to another machine's sharing server, asked while a network channel or
// group subscription is being set up: which channels and groups it shares, and whether
// passwords are right. Each call has its own channel, closed when it ends; a refused
// connection fails at once, a call that gets no answer fails after 30 s. A ".local" host is
// looked up over multicast DNS and its addresses are dialled in turn; a name nobody answers
// for fails as unresolved. Completions run on a strand of `runtime`, never on the caller's
// thread. A rejected password is `false`, not an error.
struct SharingCalls {
  template <typename T>
  using Completion = std::function<void(tl::expected<T, ClientError>)>;

  static constexpr std::chrono::seconds kConnectionWait{30};

  static void getAvailableChannels(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                   Completion<sharing::DiscoveryResponse> done);
  // Tries the service's endpoints in dialling order until one answers.
  static void getAvailableChannels(ActorRuntime& runtime, const DiscoveredService& service,
                                   Completion<sharing::DiscoveryResponse> done);
  static void validateMachinePassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                      const QString& password, Completion<bool> done);
  static void validateChannelPassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                      const QString& machinePassword, const QString& channelID,
                                      const QString& channelPassword, Completion<bool> done);
  static void validateGroupPassword(ActorRuntime& runtime, const QString& host, std::uint16_t port,
                                    const QString& machinePassword, const QString& groupID,
                                    const QString& groupPassword, Completion<bool> done);
};

}  // namespace quorvel
