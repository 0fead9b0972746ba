/*
 * Shows the channels as rows with a switch each and turns the switches into edits of one list of
 * member ids. That list lives behind a binding: the rows reach it through membershipToggle(), and
 * the two buttons replace it as a whole. The owner passes the available channels to setChannels(),
 * which rebuilds the rows only if needed and then reads the switches and button states from the
 * binding again. Until the first such call there are no rows.
 */
#include "UI/Channels/GroupMembers.h"

#include "UI/Helpers/ShownName.h"
#include "UI/Helpers/StatusColors.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Icons/AppColors.h"

#include <QHBoxLayout>
#include <QSet>

namespace quorvel {

// Presents one channel's place in the member list as a yes or no value. With members A and B,
// switching C on stores A, B, C, and switching A off then stores B, C. The list is read anew at
// each write, so one row does not undo what another has just changed.
Binding<bool> membershipToggle(QUuid channelID, Binding<QList<QUuid>> members) {
  return Binding<bool>([channelID, members] { return members.get().contains(channelID); },
                       [channelID, members](const bool& selected) {
                         QList<QUuid> list = members.get();
                         if (selected) {
                           // Already a member: returning here avoids a duplicate id and a needless
                           // write.
                           if (list.contains(channelID)) return;
                           list.append(channelID);
                         } else {
                           // Removes each occurrence, so a channel listed twice is really out
                           // after one click.
                           list.removeAll(channelID);
                         }
                         members.set(list);
                       });
}

GroupChannelRowView::GroupChannelRowView(const CommunicationChannel& channel, Binding<bool> isSelected,
                                         QWidget* parent)
    : QWidget(parent), id_(channel.id), selected_(std::move(isSelected)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A long name is cut rather than widening the sheet or the inspector around it.
  name_ = new ElidedLabel(ShownName::orUntitled(channel.name));
  // Its whole width is not asked for: the sheet or inspector sets the room, the name fits it.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  if (ShownName::isUntitled(channel.name)) ShownName::showAsUntitled(name_);
  layout->addWidget(name_, 1);
  toggle_ = new QCheckBox;
  toggle_->setAccessibleName(ShownName::orUntitled(channel.name));
  layout->addWidget(toggle_, 0, Qt::AlignVCenter);
  connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { selected_.set(on); });
  refresh();
}

// Sets the switch without its signal, so reading the membership does not write it back.
void GroupChannelRowView::refresh() { FormStyle::setChecked(toggle_, selected_.get()); }

GroupMemberList::GroupMemberList(Binding<QList<QUuid>> members, QString emptyText, QWidget* parent)
    : QWidget(parent), members_(std::move(members)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  header->addWidget(FormStyle::plainLabel(QStringLiteral("Members")));
  header->addStretch(1);
  auto tinted = [](QPushButton* button) {
    button->setFlat(true);
    // Disabled keeps the palette's disabled colour, so an unavailable choice looks unavailable.
    StatusColors::apply(button, Tone::link);
  };
  selectAll_ = new QPushButton(QStringLiteral("Select All"));
  selectAll_->setObjectName(QStringLiteral("selectAll"));
  tinted(selectAll_);
  selectNone_ = new QPushButton(QStringLiteral("Select None"));
  selectNone_->setObjectName(QStringLiteral("selectNone"));
  tinted(selectNone_);
  header->addWidget(selectAll_);
  header->addWidget(FormStyle::plainLabel(QStringLiteral("/")));
  header->addWidget(selectNone_);
  layout->addLayout(header);
  empty_ = FormStyle::plainLabel(emptyText);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  empty_->setVisible(false);
  layout->addWidget(empty_);
  rowsLayout_ = new QVBoxLayout;
  layout->addLayout(rowsLayout_);
  // Marks the label as having nothing to say; setChannels() checks this before showing it, since
  // an empty label would still take up room.
  if (emptyText.isEmpty()) empty_->setProperty("unused", true);

  // Replaces the list with the shown channels in their order. An id in the list that belongs to
  // none of them is dropped.
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    QList<QUuid> ids;
    for (const auto& channel : channels_) ids.append(channel.id);
    members_.set(ids);
    // The channels are the same, so the rows stay and only the switches and buttons are read
    // again.
    setChannels(channels_);
  });
  connect(selectNone_, &QPushButton::clicked, this, [this] {
    members_.set({});
    setChannels(channels_);
  });
}

// Rows are kept while ids, shown names and order all match; a rename or a swap of two channels
// rebuilds them. Keeping them matters beyond speed: a switch's own signal can lead back here
// through the owner's refresh, and a rebuild would then delete the switch that is still sending
// it.
void GroupMemberList::setChannels(const QList<CommunicationChannel>& channels) {
  bool same = channels.size() == rows_.size();
  for (int i = 0; same && i < channels.size(); ++i) {
    same = rows_[i]->channelID() == channels[i].id && rows_[i]->nameLabel()->fullText() == ShownName::orUntitled(channels[i].name);
  }
  channels_ = channels;
  if (!same) {
    for (auto* row : rows_) delete row;
    rows_.clear();
    for (const auto& channel : channels) {
      auto* row = new GroupChannelRowView(channel, membershipToggle(channel.id, members_));
      // The row connected its own handler first, in its constructor. Qt runs slots in the order of
      // connection, so the membership is already written when the buttons read it.
      connect(row->toggle(), &QCheckBox::toggled, this, [this] { refreshButtons(); });
      rowsLayout_->addWidget(row);
      rows_.append(row);
    }
  }
  // Needed for kept rows too, because the members may have changed while the channels did not.
  for (auto* row : rows_) row->refresh();
  empty_->setVisible(channels.isEmpty() && !empty_->property("unused").toBool());
  refreshButtons();
}

void GroupMemberList::refreshButtons() {
  const auto members = members_.get();
  // As sets: a member listed twice, or one that is no channel here, is no reason to say all are in.
  QSet<QUuid> shown;
  for (const auto& channel : channels_) shown.insert(channel.id);
  // With channels A and B, members B, A, A make equal sets and the button is off. Members A, B, X
  // differ, so it stays on, and a click drops X. With neither channels nor members, both buttons
  // are off.
  selectAll_->setEnabled(shown != QSet<QUuid>(members.begin(), members.end()));
  selectNone_->setEnabled(!members.isEmpty());
}

}  // namespace quorvel

#include "moc_GroupMembers.cpp"
