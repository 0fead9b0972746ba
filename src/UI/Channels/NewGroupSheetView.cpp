/*
 * Collects a name and a list of channel ids, and makes a group from them only when the add button
 * is pressed. The member list writes its choice to selected_ through a binding, while the name is
 * read from its field at the click. refresh() supplies the channels on offer, at the start and
 * after each configuration change.
 */
#include "UI/Channels/NewGroupSheetView.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/GroupMembers.h"

#include <QVBoxLayout>

namespace quorvel {

NewGroupSheetView::NewGroupSheetView(std::function<void(const CommunicationGroup&)> onCreate, DataController* data,
                                     QWidget* parent)
    : QDialog(parent), onCreate_(std::move(onCreate)), data_(data) {
  setObjectName(QStringLiteral("newGroupSheet"));
  setMinimumSize(400, 350);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FormStyle::sheetTitle(this, QStringLiteral("New Group")));
  layout->addWidget(FormStyle::nameSection(QStringLiteral("Group Name"), QStringLiteral("groupName"), name_));

  auto* membersSection = FormStyle::section();
  auto* membersLayout = new QVBoxLayout(membersSection);
  members_ = new GroupMemberList(Binding<QList<QUuid>>([this] { return selected_; },
                                                       [this](const QList<QUuid>& ids) { selected_ = ids; }),
                                 QStringLiteral("No channels available"));
  membersLayout->addWidget(members_);
  layout->addWidget(membersSection);
  layout->addStretch(1);

  FormStyle::addSheetButtons(this, layout, cancel_, add_);

  connect(add_, &QPushButton::clicked, this, [this] {
    CommunicationGroup group(QUuid::createUuid());
    group.name = name_->text();
    group.channels = selected_;
    // An empty std::function throws when called, so a missing callback is skipped and the sheet
    // still closes.
    if (onCreate_) onCreate_(group);
    accept();
  });
  if (data_) connect(data_, &DataController::configurationChanged, this, &NewGroupSheetView::refresh);
  // The signal reports later changes only, so the first fill is done by hand.
  refresh();
}

void NewGroupSheetView::refresh() {
  members_->setChannels(data_ ? data_->configuration().communicationChannels() : QList<CommunicationChannel>{});
}

}  // namespace quorvel

#include "moc_NewGroupSheetView.cpp"
