#include "UI/Channels/NewGroupSheetView.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/GroupMembers.h"
#include "UI/Helpers/PrimaryButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace quorvel {

NewGroupSheetView::NewGroupSheetView(std::function<void(const CommunicationGroup&)> onCreate, DataController* data,
                                     QWidget* parent)
    : QDialog(parent), onCreate_(std::move(onCreate)), data_(data) {
  setObjectName(QStringLiteral("newGroupSheet"));
  setWindowTitle(QStringLiteral("New Group"));
  setMinimumSize(400, 350);
  auto* layout = new QVBoxLayout(this);
  auto* title = FormStyle::plainLabel(QStringLiteral("New Group"));
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);

  auto* nameSection = FormStyle::section();
  auto* nameForm = new QFormLayout(nameSection);
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("groupName"));
  name_->setPlaceholderText(QStringLiteral("Group Name"));
  nameForm->addRow(QStringLiteral("Group Name"), name_);
  layout->addWidget(nameSection);

  auto* membersSection = FormStyle::section();
  auto* membersLayout = new QVBoxLayout(membersSection);
  members_ = new GroupMemberList(Binding<QList<QUuid>>([this] { return selected_; },
                                                       [this](const QList<QUuid>& ids) { selected_ = ids; }),
                                 QStringLiteral("No channels available"));
  membersLayout->addWidget(members_);
  layout->addWidget(membersSection);
  layout->addStretch(1);

  auto* buttons = new QDialogButtonBox;
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  add_ = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
  layout->addWidget(buttons);
  makePrimaryButton(add_);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] {
    CommunicationGroup group(QUuid::createUuid());
    group.name = name_->text();
    group.channels = selected_;
    if (onCreate_) onCreate_(group);
    accept();
  });
  if (data_) connect(data_, &DataController::configurationChanged, this, &NewGroupSheetView::refresh);
  refresh();
}

void NewGroupSheetView::refresh() {
  members_->setChannels(data_ ? data_->configuration().communicationChannels() : QList<CommunicationChannel>{});
}

}  // namespace quorvel

#include "moc_NewGroupSheetView.cpp"
