#pragma once

#include "Model/CommunicationChannel.h"
#include "Model/CommunicationGroup.h"
#include "Model/CommunicationItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What this machine may pass on of the channels it receives from other machines. A channel
// received under a password (machine, channel or group) is shared onward only behind a
// password of this machine: its machine password, or the password of the shared group that
// carries it. Without either it is left out, so nobody gets around the other machine's lock.
struct OnwardSharing {
  // The password a member of a shared group is shared under when it goes out with `group`:
  // empty for none; none when it must not go out with that group at all.
  static std::optional<QString> memberPassword(const CommunicationChannel& member, const CommunicationGroup& group,
                                               const QString& machinePassword);
  // Received under a password of the other machine.
  static bool isProtected(const CommunicationChannel& channel);
  // Members of shared groups that are left out of what this machine shares, each once, in
  // item order.
  static QList<CommunicationChannel> withheldChannels(const QList<CommunicationItem>& items,
                                                      const QString& machinePassword);
};

}  // namespace quorvel
