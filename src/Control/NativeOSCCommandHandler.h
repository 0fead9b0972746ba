#pragma once

#include "Control/OSCHelper.h"
#include "Control/OSCMessage.h"
#include "Control/OSCCommandEffects.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ActivityLog;
class SessionConfiguration;
class CommunicationItem;

// The built-in command set under "/quorvel/". It only reads the active configuration; its effects
// go to an OSCCommandEffects, its replies to the sender's host and port. Main thread only.
class NativeOSCCommandHandler : public QObject {
  Q_OBJECT

 public:
  using ReplyDone = std::function<void(OSCHelper::Result)>;
  using ReplySender = std::function<void(const OSCMessage& reply, const QString& host, std::uint16_t port, ReplyDone)>;
  // The active configuration, or null when there is none (empty lists then).
  using ConfigurationSource = std::function<const SessionConfiguration*()>;

  explicit NativeOSCCommandHandler(QObject* parent = nullptr);

  void setConfigurationSource(ConfigurationSource source) { configuration_ = std::move(source); }
  void setEffects(std::shared_ptr<OSCCommandEffects> effects) { effects_ = std::move(effects); }
  void setActivityLog(ActivityLog* log);
  void setSendReply(ReplySender sender) { sendReply_ = std::move(sender); }
  // Replies over UDP through the helper, to a destination made for each reply.
  static ReplySender replyThrough(std::weak_ptr<OSCHelper> helper);

  // True when the address is one of the command words (even if the command could do nothing).
  // The origin goes with the effects that may start automations (sent text, automation runs).
  // Each reply keeps `replyHold` until it is sent, so a sender over TCP that has finished sending
  // still gets every answer.
  bool handle(const QString& address, const std::vector<OSCArgument>& arguments, const QString& senderHost,
              std::uint16_t senderPort, OSCCommandOrigin origin = OSCCommandOrigin::outside,
              const OSCReplyHold& replyHold = {});

  // Lower case, blanks to "-", then only letters, numbers and "-".
  static QString slug(const QString& name);

 private:
  struct Item {
    QUuid id;
    QString name;
    bool isGroup = false;
  };
  std::vector<Item> items() const;
  std::vector<QVAutomation> automations() const;
  template <typename T, typename NameOf>
  static std::optional<std::size_t> lookup(const std::vector<T>& list, const QString& identifier, NameOf nameOf);

  void handleChannel(const QStringList& rest, const std::vector<OSCArgument>& arguments, const QString& host,
                     std::uint16_t port, OSCCommandOrigin origin);
  void handleAutomation(const QStringList& rest, const std::vector<OSCArgument>& arguments, const QString& host,
                        std::uint16_t port, OSCCommandOrigin origin);
  void reply(const QString& address, std::vector<OSCArgument> arguments, const QString& host, std::uint16_t port);
  void run(const QVAutomation& automation, OSCCommandOrigin origin);

  ConfigurationSource configuration_;
  std::shared_ptr<OSCCommandEffects> effects_;
  QPointer<ActivityLog> activityLog_;
  ReplySender sendReply_;
  // The hold of the command being handled, for the replies it starts.
  OSCReplyHold replyHold_;
};

}  // namespace quorvel
