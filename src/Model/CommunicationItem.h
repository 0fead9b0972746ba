#pragma once

#include "Model/CommunicationChannel.h"
#include "Model/CommunicationGroup.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <variant>

namespace quorvel {

// Old item ID to new item ID, for every distinct ID among re-identified items.
using ItemIDMap = QHash<QUuid, QUuid>;

// One entry of a configuration's item list: a channel or a group.
class CommunicationItem {
 public:
  CommunicationItem(CommunicationChannel channel) : value_(std::move(channel)) {}  // NOLINT: implicit by design
  CommunicationItem(CommunicationGroup group) : value_(std::move(group)) {}        // NOLINT

  QUuid id() const;
  const QString& name() const;
  bool isChannel() const { return std::holds_alternative<CommunicationChannel>(value_); }
  bool isGroup() const { return std::holds_alternative<CommunicationGroup>(value_); }
  const CommunicationChannel* channel() const { return std::get_if<CommunicationChannel>(&value_); }
  CommunicationChannel* channel() { return std::get_if<CommunicationChannel>(&value_); }
  const CommunicationGroup* group() const { return std::get_if<CommunicationGroup>(&value_); }
  CommunicationGroup* group() { return std::get_if<CommunicationGroup>(&value_); }

  // The channel IDs the item stands for: a group's member list as stored, or the channel itself.
  QList<QUuid> channelIDs() const;

  const QList<Keyword>& keywords() const;
  void setKeywords(QList<Keyword> keywords);

  // Fresh IDs for every item; items that shared an ID share the new one, and group members
  // follow their channels (members naming no item of the list are dropped).
  struct Reidentified {
    ItemIDMap idMap;
    QList<CommunicationItem> items;
  };
  static Reidentified withNewIDs(const QList<CommunicationItem>& items);

  // A copy under the map's new ID (a fresh one when the map has none) with fresh keyword IDs;
  // a group's members are mapped and unmapped members dropped.
  CommunicationItem reidentified(const ItemIDMap& idMap) const;

  friend bool operator==(const CommunicationItem&, const CommunicationItem&) = default;

 private:
  std::variant<CommunicationChannel, CommunicationGroup> value_;
};

}  // namespace quorvel
