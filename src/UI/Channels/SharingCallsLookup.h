#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "UI/Channels/SharingLookup.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

// The lookup over the transcript-sharing client's one-shot calls. Answers hop to the main
// thread; answers that arrive after this object is gone are dropped.
class SharingCallsLookup : public QObject, public SharingLookup {
  Q_OBJECT

 public:
  explicit SharingCallsLookup(ActorRuntime& runtime, QObject* parent = nullptr);

  void getAvailableChannels(const QString& host, std::uint16_t port, Done<SharingDiscoveryAnswer> done) override;
  void getAvailableChannels(const DiscoveredService& service, Done<SharingDiscoveryAnswer> done) override;
  void validateMachinePassword(const QString& host, std::uint16_t port, const QString& password,
                               Done<bool> done) override;
  void validateChannelPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                               const QString& channelID, const QString& channelPassword, Done<bool> done) override;
  void validateGroupPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                             const QString& groupID, const QString& groupPassword, Done<bool> done) override;

  // The answer message in the form the views use.
  static SharingDiscoveryAnswer answer(const sharing::DiscoveryResponse& response);

 private:
  ActorRuntime& runtime_;
};

}  // namespace quorvel
