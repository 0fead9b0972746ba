#pragma once

#include "Model/CommunicationItem.h"
#include "Model/SessionConfiguration.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace quorvel {

// A subscribed remote group's complete member list applied to a configuration: the group (the
// one whose first channel member is a network channel of the remote group) is mirrored with
// network channels in front of it, made from its first member (the template). A remote list
// may name a channel twice (one member each); members beyond what a sharing machine serves
// could never all be received and are left out, with a note for the group.
struct GroupMembershipUpdate {
  // One member as the other machine lists it.
  struct RemoteMember {
    QString id;
    QString name;
    QString languageCode;
  };

  enum class Outcome {
    // No such group, or it has no network channel to copy new members from: nothing changes.
    ignored,
    // The items would exceed the configuration's limit: nothing changes.
    refused,
    applied,
  };

  Outcome outcome = Outcome::ignored;
  QUuid groupItemID;
  // All the configuration's items after the update, in one list (applied only).
  QList<CommunicationItem> items;
  qsizetype removed = 0;
  qsizetype added = 0;
  // How many items the update would have led to (what a refusal reports).
  qsizetype resultingItems = 0;
  // Distinct remote members beyond what a sharing machine serves, and all distinct ones.
  qsizetype leftOut = 0;
  qsizetype offered = 0;
  // What the group lacks and why; empty when it lacks nothing.
  QString note;

  // `newID` names each new member.
  static GroupMembershipUpdate make(const SessionConfiguration& configuration, const QString& groupID,
                                    const QList<RemoteMember>& members,
                                    const std::function<QUuid()>& newID = [] { return QUuid::createUuid(); });

  // Whether `item` is a group whose first member that is a channel of `configuration` is a
  // network channel of the remote group `groupID`.
  static bool isRemoteGroup(const SessionConfiguration& configuration, const CommunicationItem& item,
                            const QString& groupID);
};

}  // namespace quorvel
