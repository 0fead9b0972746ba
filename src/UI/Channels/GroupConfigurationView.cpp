/*
 * Shows one group and sends each edit straight back to it, with no separate save step. A control's
 * signal goes to write(), which changes one field in a fresh copy of the group, stores the copy
 * through the binding and calls refresh(). refresh() then reads the group again and sets the
 * controls from it, as it also does when the data controller reports new network settings or group
 * notes. The form keeps no copy of the group between these steps, so the binding stays the single
 * source of its values.
 */
#include "UI/Channels/GroupConfigurationView.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/GroupMembers.h"
#include "UI/Channels/ItemIdentityRows.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Helpers/SensitiveTextField.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

GroupConfigurationView::GroupConfigurationView(Binding<CommunicationGroup> group, InspectorNavigate navigate,
                                               DataController* data, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), navigate_(std::move(navigate)), data_(data) {
  setObjectName(QStringLiteral("groupConfiguration"));
  auto* layout = new QVBoxLayout(this);
  auto* identitySection = FormStyle::section();
  auto* identityLayout = new QVBoxLayout(identitySection);
  identity_ = new ItemIdentityRows(QString());
  identityLayout->addWidget(identity_);
  layout->addWidget(identitySection);

  auto* membersSection = FormStyle::section();
  membersSection->setObjectName(QStringLiteral("membersSection"));
  auto* membersLayout = new QVBoxLayout(membersSection);
  // Narrows the group binding to its member list: reads take the current group, and writes go
  // through write(). The inner lambda can hold ids by reference because write() runs it before
  // returning.
  Binding<QList<QUuid>> memberBinding([this] { return group_.get().channels; },
                                      [this](const QList<QUuid>& ids) {
                                        write([&ids](CommunicationGroup& g) { g.channels = ids; });
                                      });
  // The empty text means that the list shows no message when there are no channels.
  members_ = new GroupMemberList(memberBinding, QString());
  membersLayout->addWidget(members_);
  note_ = new QLabel;
  note_->setObjectName(QStringLiteral("groupNote"));
  note_->setWordWrap(true);
  note_->hide();
  membersLayout->addWidget(note_);
  layout->addWidget(membersSection);

  sharing_ = FormStyle::sharingSection(
      QStringLiteral(
          "Share this group and its member channels on the local network to devices connected with the machine password."),
      QStringLiteral("Group Password"), QStringLiteral("groupPassword"),
      QStringLiteral("Optional group password provides additional security to limit visibility."), share_,
      passwordRow_, password_);
  layout->addWidget(sharing_);

  Binding<QList<Keyword>> keywordBinding([this] { return group_.get().keywords; },
                                         [this](const QList<Keyword>& keywords) {
                                           write([&keywords](CommunicationGroup& g) { g.keywords = keywords; });
                                         });
  keywords_ = new KeywordListEditor(keywordBinding, true, [this](const QUuid& id) {
    if (navigate_) navigate_(InspectorDestination::keywordDetails(id));
  });
  layout->addWidget(keywords_);
  // Takes the spare height, so the sections stay together at the top.
  layout->addStretch(1);

  connect(identity_, &ItemIdentityRows::nameEdited, this,
          [this](const QString& name) { write([&name](CommunicationGroup& g) { g.name = name; }); });
  connect(identity_, &ItemIdentityRows::colorPicked, this,
          [this](const RgbaColor& color) { write([&color](CommunicationGroup& g) { g.color = color; }); });
  connect(identity_, &ItemIdentityRows::iconRequested, this, [this] {
    if (navigate_) navigate_(InspectorDestination::iconPicker());
  });
  // refresh() sets this switch with its signals blocked, so its own updates do not come back here
  // as edits.
  connect(share_, &QCheckBox::toggled, this,
          [this](bool on) { write([on](CommunicationGroup& g) { g.shareOnNetwork = on; }); });
  connect(password_, &SensitiveTextField::textChanged, this,
          [this](const QString& text) { write([&text](CommunicationGroup& g) { g.groupPassword = text; }); });
  // The controller is optional. Without it the form still edits the group, but it lists no
  // channels and hides the note and the sharing section.
  if (data_) {
    connect(data_, &DataController::networkSettingsChanged, this, &GroupConfigurationView::refresh);
    connect(data_, &DataController::groupNotesChanged, this, &GroupConfigurationView::refresh);
  }
  refresh();
}

// Starts from the group as it is now, not from what the controls show, so changes made elsewhere
// to other fields survive. The refresh at the end shows what the binding holds after the write.
// For a password edit, it finds the field's text already equal and leaves the cursor alone.
void GroupConfigurationView::write(const std::function<void(CommunicationGroup&)>& change) {
  CommunicationGroup group = group_.get();
  change(group);
  group_.set(group);
  refresh();
}

void GroupConfigurationView::refresh() {
  const CommunicationGroup group = group_.get();
  identity_->show(group.name, group.color, group.image);
  members_->setChannels(data_ ? data_->configuration().communicationChannels() : QList<CommunicationChannel>{});
  const QString note = data_ ? data_->groupNote(group.id) : QString();
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  // Hiding the section changes nothing in the group: its sharing flag and password are kept and
  // show again once networking is enabled.
  sharing_->setVisible(data_ && data_->networkSettings().enabled);
  FormStyle::setChecked(share_, group.shareOnNetwork);
  // Turning sharing off only hides the password; the stored one is not cleared.
  passwordRow_->setVisible(group.shareOnNetwork);
  FormStyle::setText(password_, group.groupPassword);
  keywords_->refresh();
}

}  // namespace quorvel

#include "moc_GroupConfigurationView.cpp"
