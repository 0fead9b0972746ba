#pragma once

#include "Model/CommunicationItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace quorvel {

class SessionConfiguration;

// The group relations of one configuration's items, found in one pass so that questions
// asked per item (per sidebar row) cost no pass over the whole list each. Holds its own copy
// of the item list (shared, not copied, by Qt), so it stays valid after the configuration
// changes; build a new one then.
class ConfigurationGroupIndex {
 public:
  explicit ConfigurationGroupIndex(const SessionConfiguration& configuration);

  // The first channel item with the ID.
  const CommunicationChannel* channel(const QUuid& id) const;
  // A group with at least one resolvable member, all received from other machines.
  bool isNetworkGroup(const CommunicationGroup& group) const;
  // A channel subscribed through another machine's shared group while a network group of
  // the configuration lists it.
  bool isManagedMember(const CommunicationItem& item) const;
  // The first group of the configuration that lists the channel.
  const CommunicationGroup* parentGroup(const QUuid& channelID) const;
  // The group's members that resolve to channels, in its order.
  QList<CommunicationChannel> members(const CommunicationGroup& group) const;

 private:
  QList<CommunicationItem> items_;
  QHash<QUuid, qsizetype> channels_;         // first channel item per ID
  QHash<QUuid, qsizetype> parentGroups_;     // first group listing each ID
  QSet<QUuid> listedByNetworkGroups_;
};

}  // namespace quorvel
