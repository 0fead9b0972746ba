#pragma once

#include "Model/DiscoveredService.h"
#include "NetworkBroadcast/SharedChannelInfo.h"
#include "NetworkBroadcast/SharedGroupInfo.h"

#include <QList>
#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>

namespace quorvel {

// What another machine answered when asked which channels and groups it shares.
struct SharingDiscoveryAnswer {
  QString machineID;
  QString machineName;
  bool machineRequiresPassword = false;
  QList<SharedChannelInfo> channels;  // in the machine's order
  QList<SharedGroupInfo> groups;      // in the machine's order
};

// One-shot questions to another machine's sharing server, as the configuration views ask
// them. Every completion runs later on the main thread, never inside the call; a failure
// carries the text shown to the user, one line that is safe to show as it is. A rejected
// password is `false`, not a failure.
class SharingLookup {
 public:
  template <typename T>
  using Done = std::function<void(tl::expected<T, QString>)>;

  virtual ~SharingLookup() = default;

  virtual void getAvailableChannels(const QString& host, std::uint16_t port, Done<SharingDiscoveryAnswer> done) = 0;
  virtual void getAvailableChannels(const DiscoveredService& service, Done<SharingDiscoveryAnswer> done) = 0;
  virtual void validateMachinePassword(const QString& host, std::uint16_t port, const QString& password,
                                       Done<bool> done) = 0;
  virtual void validateChannelPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                                       const QString& channelID, const QString& channelPassword, Done<bool> done) = 0;
  virtual void validateGroupPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                                     const QString& groupID, const QString& groupPassword, Done<bool> done) = 0;
};

}  // namespace quorvel
