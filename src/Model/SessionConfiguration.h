#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/MessageEquality.h"
#include "Model/CommunicationItem.h"
#include "Model/Keyword.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvel {

// One named set-up of a session: items (channels and groups in display order), keywords
// for the whole configuration, and automations (kept in their stored form until the
// automation engine owns them).
//
// Every group lists each member once (the first occurrence keeps its place), from construction on.
// Invariant after every change of the item list: every group member names a channel item
// of this configuration. A freshly constructed value is not pruned until its first change.
class SessionConfiguration {
 public:
  // A fresh ID, the name "New Configuration", nothing else.
  SessionConfiguration();
  // Built as given, without pruning (conversions and re-identified copies); only repeated group
  // members are dropped, and automations sharing an identifier are told apart as setAutomations does.
  SessionConfiguration(QUuid id, QString name, QList<CommunicationItem> channels, QList<Keyword> keywords,
                       QList<QVAutomation> automations);

  const QUuid& id() const { return id_; }

  const QString& name() const { return name_; }
  void setName(QString name) { name_ = std::move(name); }

  const QList<Keyword>& keywords() const { return keywords_; }
  void setKeywords(QList<Keyword> keywords) { keywords_ = std::move(keywords); }

  const QList<QVAutomation>& automations() const { return automations_; }
  // Automations sharing an identifier keep the first; each later one gets a fresh identifier.
  void setAutomations(QList<QVAutomation> automations);

  // The items, channels and groups alike.
  const QList<CommunicationItem>& channels() const { return channels_; }
  // Every change of the item list goes through these and restores the group invariant.
  void setChannels(QList<CommunicationItem> channels);
  void replaceItem(qsizetype index, CommunicationItem item);

  // Appends (no check for an existing ID), then reports "Add Item".
  void add(CommunicationChannel channel);
  void add(CommunicationGroup group);
  // Removes every item with the item's ID, then reports "Remove Item" (also when none was there).
  void remove(const CommunicationItem& item);
  // Removes the group and every item named in its member list; one "Remove Item" for the group.
  void removeGroupWithMembers(const CommunicationGroup& group);
  // A group with at least one resolvable member, all received from other machines.
  bool isNetworkGroup(const CommunicationGroup& group) const;
  // A channel subscribed through another machine's shared group while a network group of
  // this configuration lists it; once no such group does, it is an ordinary channel.
  bool isManagedMember(const CommunicationItem& item) const;
  // Removes the group under `groupID` as it stands now (members added since it was read
  // included); a network group takes the managed channels it lists with it, so none is left
  // behind. False when no group has the ID.
  bool removeGroup(QUuid groupID);
  // Only for a local channel: sets its device and input; share flag and password kept.
  void assignInput(const AudioDeviceDescriptor& device, const AudioChannelDescriptor& channel, QUuid channelID);
  // Only for a local channel: no device, no input; share flag and password kept.
  void clearInput(QUuid channelID);
  // Only for a group: removes every occurrence of the member, or appends it.
  void toggleMember(QUuid memberID, QUuid groupID);

  // The index of the first item with the ID, channel or group; -1 when none has it.
  qsizetype indexOf(QUuid id) const;
  // The first channel item with the ID (a group with that ID does not count).
  std::optional<CommunicationChannel> channel(QUuid id) const;
  // Channels for item IDs: a channel itself, a group its resolvable members; each channel once.
  QList<CommunicationChannel> channels(const QSet<QUuid>& itemIDs) const;
  QList<CommunicationChannel> communicationChannels() const;
  QList<CommunicationGroup> communicationGroups() const;

  // A copy under a fresh ID whose items have fresh IDs, with group members and the channel
  // references of automations following them; name and configuration keywords unchanged.
  SessionConfiguration copyWithNewIDs() const;

  friend bool operator==(const SessionConfiguration&, const SessionConfiguration&) = default;

 private:
  void pruneGroupMembers();
  // Each group keeps the first occurrence of every member `keeps` accepts, in order.
  void keepGroupMembers(const std::function<bool(const QUuid&)>& keeps);

  QUuid id_;
  QList<QVAutomation> automations_;
  QList<Keyword> keywords_;
  QString name_;
  QList<CommunicationItem> channels_;
};

}  // namespace quorvel
