#pragma once

#include "Model/CommunicationChannel.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/ElidedLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

// Whether `channelID` is among the members: writing true appends it when absent, writing
// false removes every occurrence; the other members keep their order.
Binding<bool> membershipToggle(QUuid channelID, Binding<QList<QUuid>> members);

// One channel of a member list: its name and a switch for its membership.
class GroupChannelRowView : public QWidget {
  Q_OBJECT

 public:
  GroupChannelRowView(const CommunicationChannel& channel, Binding<bool> isSelected, QWidget* parent = nullptr);
  void refresh();
  // The whole name is its `fullText()`; a long one is shown cut with "…".
  ElidedLabel* nameLabel() const { return name_; }
  QCheckBox* toggle() const { return toggle_; }
  const QUuid& channelID() const { return id_; }

 private:
  QUuid id_;
  Binding<bool> selected_;
  ElidedLabel* name_;
  QCheckBox* toggle_;
};

// The member section shared by the group form and the New Group sheet: a header with
// "Select All" / "Select None" and one row per channel.
class GroupMemberList : public QWidget {
  Q_OBJECT

 public:
  // `emptyText`: shown when there is no channel (none: nothing is shown).
  GroupMemberList(Binding<QList<QUuid>> members, QString emptyText, QWidget* parent = nullptr);
  // Shows the given channels (configuration order) and re-reads the members.
  void setChannels(const QList<CommunicationChannel>& channels);

  QPushButton* selectAllButton() const { return selectAll_; }
  QPushButton* selectNoneButton() const { return selectNone_; }
  QLabel* emptyLabel() const { return empty_; }
  const QList<GroupChannelRowView*>& rows() const { return rows_; }

 private:
  void refreshButtons();

  Binding<QList<QUuid>> members_;
  QList<CommunicationChannel> channels_;
  QPushButton* selectAll_;
  QPushButton* selectNone_;
  QLabel* empty_;
  QVBoxLayout* rowsLayout_;
  QList<GroupChannelRowView*> rows_;
};

}  // namespace quorvel
