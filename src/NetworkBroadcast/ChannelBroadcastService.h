#pragma once

#include "CommonHelpers/Actor.h"
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "DocumentSchema/RgbaColor.h"
#include "Model/CommunicationItem.h"
#include "Model/PublisherCapacity.h"
#include "NetworkBroadcast/BonjourAdvertiser.h"
#include "NetworkBroadcast/EntryHandOff.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "NetworkUtility/BootClock.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <boost/asio/basic_waitable_timer.hpp>
#include <spdlog/logger.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

// Publishes this machine's shared channels and groups: runs the sharing server and its
// announcement as the sharing settings say, keeps both in step with later changes (a burst
// of changes within 0.1 s applies only the last), and hands every entry of a shared channel
// to the server. Changes of channels or groups alone keep the server and its subscribers.
class ChannelBroadcastService : public Actor, public std::enable_shared_from_this<ChannelBroadcastService> {
 public:
  struct Configuration {
    struct Channel {
      QUuid id;
      QString name;
      LocaleIdentifier locale;
      QString password;  // empty: none
      friend bool operator==(const Channel&, const Channel&) = default;
    };
    struct Group {
      QUuid id;
      QString name;
      QList<QUuid> channelIDs;
      QString colorHex;  // "#RRGGBB", or empty without a colour
      QString password;  // empty: none
      friend bool operator==(const Group&, const Group&) = default;
    };

    bool enabled = false;
    QString broadcastName;  // empty: the host name
    std::uint16_t broadcastPort = 25000;
    QString broadcastHost = QStringLiteral("0.0.0.0");
    QString broadcastID;
    QString broadcastPassword;  // never logged
    QList<Channel> channels;    // in first-seen order
    QList<Group> groups;

    // The shared channels and groups of a configuration's items: local channels marked for
    // sharing, and the members of shared groups (a member received from another machine
    // under a password only behind a password of this machine; see OnwardSharing).
    static Configuration make(bool enabled, QString broadcastName, std::uint16_t broadcastPort, QString broadcastHost,
                              QString broadcastID, QString broadcastPassword, const QList<CommunicationItem>& items,
                              const LocaleIdentifier& defaultLocale);

    friend bool operator==(const Configuration&, const Configuration&) = default;
  };

  static constexpr std::chrono::milliseconds kUpdateDelay{100};
  static constexpr std::int64_t kMaxConsumersPerChannel = PublisherCapacity::kMaxSubscribersPerChannel;
  static constexpr std::int64_t kMaxTotalConsumers = PublisherCapacity::kMaxSubscribers;

  static std::shared_ptr<ChannelBroadcastService> create(
      ActorRuntime& runtime, QString serviceType = QString::fromLatin1(BonjourAdvertiser::kServiceType));
  ~ChannelBroadcastService() override;

  // Returns at once; applied 0.1 s after the last of a burst.
  void update(Configuration configuration);
  // An entry of a channel; dropped unless the channel is shared and the server runs.
  void broadcast(QVTranscript::Entry record, QUuid channelID);
  void stop(std::function<void()> done = {});
  // Re-announces the machine when the network comes back after an outage.
  void handleNetworkPathUpdate(NetworkPathStatus status);
  // Subscribers per shared channel (UUID text) and subscribing machines; none while the
  // server is not running. `done` runs on the service's strand.
  void subscribers(std::function<void(SharingSubscribers)> done);

  // For tests and status: the server's bound port while it runs. Never call on the strand.
  std::optional<int> boundPort();
  std::optional<BonjourAdvertiser::Configuration> advertisedConfiguration();

 private:
  ChannelBroadcastService(ActorRuntime& runtime, QString serviceType);

  void apply(const Configuration& configuration);
  bool startServer(const Configuration& configuration);
  void stopOnStrand();

  const QString serviceType_;
  std::shared_ptr<spdlog::logger> log_;
  std::optional<Configuration> configuration_;
  std::optional<Configuration> pending_;
  boost::asio::basic_waitable_timer<BootClock> updateTimer_;
  std::shared_ptr<TranscriptBroadcastServer> server_;
  std::shared_ptr<EntryHandOff> entries_;
  std::optional<int> boundPort_;
  std::unique_ptr<BonjourAdvertiser> advertiser_;
};

}  // namespace quorvel
