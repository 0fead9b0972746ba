/*
 * Builds the form once and mirrors a NetworkGroupSubscription in it. Input goes from the widgets
 * to the model's setters; the model answers with changed(), and update() then writes its state
 * back into the fields, pickers and sections. Beside the two pickers, machineValues_ and
 * groupValues_ hold the ID behind each row, so they have to be filled in step with the rows. The
 * model starts its work when the sheet is first shown, after the widgets are connected to it.
 */
#include "UI/Channels/NetworkGroupSubscriptionView.h"

#include "DocumentSchema/LocaleIdentifier.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/BusyIndicator.h"
#include "UI/Helpers/ButtonBoxTabOrder.h"
#include "UI/Helpers/PrimaryButton.h"
#include "UI/Helpers/SensitiveTextField.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

NetworkGroupSubscriptionView::NetworkGroupSubscriptionView(std::optional<CommunicationGroup> existingGroup,
                                                           DataController* data, DiscoveredServicesSource* discovery,
                                                           SharingLookup* lookup, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("networkGroupSheet"));
  const bool editing = existingGroup.has_value();
  model_ = new NetworkGroupSubscription(std::move(existingGroup), data, discovery, lookup, this);
  // The form shows no title while editing; the sheet still has one to be found and read by.
  const QString title = editing ? QStringLiteral("Edit Network Group") : QStringLiteral("Add Network Group");
  setWindowTitle(title);
  setAccessibleName(title);
  setMinimumSize(400, 300);
  setMaximumSize(500, 600);
  auto* outer = new QVBoxLayout(this);
  // The form scrolls inside the sheet's bounds instead of squashing its rows.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("formScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Tab goes from field to field (the area scrolls to each); the area itself is no stop.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  // Holds the form between the minimum and maximum size of its layout, so rows that appear make
  // the form taller and give the scroll area more to scroll.
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  title_ = FormStyle::plainLabel(editing ? QString() : QStringLiteral("Add Network Group"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  layout->addWidget(title_);
  if (editing) title_->hide();

  auto* connection = FormStyle::section(QStringLiteral("Connection"));
  auto* connectionLayout = new QVBoxLayout(connection);
  auto* machineRow = new QHBoxLayout;
  machineRow->addWidget(FormStyle::plainLabel(QStringLiteral("Machine")));
  machine_ = new QComboBox;
  machine_->setObjectName(QStringLiteral("machinePicker"));
  machineRow->addWidget(machine_, 1);
  connectionLayout->addLayout(machineRow);
  manualRows_ = new QWidget;
  auto* manual = new QFormLayout(manualRows_);
  manual->setContentsMargins(0, 0, 0, 0);
  host_ = new QLineEdit;
  host_->setObjectName(QStringLiteral("hostField"));
  host_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  manual->addRow(QStringLiteral("Host"), host_);
  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("portField"));
  port_->setValidator(new QIntValidator(0, 65535, port_));
  manual->addRow(QStringLiteral("Port"), port_);
  hostProblem_ = FormStyle::errorLabel();
  manual->addRow(hostProblem_);
  connect_ = new QPushButton(QStringLiteral("Connect"));
  connect_->setObjectName(QStringLiteral("connectButton"));
  manual->addRow(connect_);
  connectionLayout->addWidget(manualRows_);
  layout->addWidget(connection);

  machineSection_ = FormStyle::section(QStringLiteral("Machine Password"));
  auto* machineSectionLayout = new QVBoxLayout(machineSection_);
  machinePassword_ = new SensitiveTextField(QStringLiteral("Machine Password"), {}, QStringLiteral("Required"));
  machinePassword_->setObjectName(QStringLiteral("machinePassword"));
  machineMark_ = new QLabel;
  machineSectionLayout->addWidget(FormStyle::markedPasswordRow(machinePassword_, machineMark_));
  layout->addWidget(machineSection_);

  groupSection_ = FormStyle::section(QStringLiteral("Group"));
  auto* groupLayout = new QVBoxLayout(groupSection_);
  loadingRow_ = new QWidget;
  auto* loadingLayout = new QHBoxLayout(loadingRow_);
  loadingLayout->setContentsMargins(0, 0, 0, 0);
  loadingLayout->addWidget(new BusyIndicator);
  loading_ = FormStyle::plainLabel(QStringLiteral("Loading groups\u2026"));
  loadingLayout->addWidget(loading_, 1);
  groupLayout->addWidget(loadingRow_);
  noGroups_ = FormStyle::plainLabel(QStringLiteral("No groups available"));
  noGroups_->setForegroundRole(QPalette::PlaceholderText);
  groupLayout->addWidget(noGroups_);
  groupRow_ = new QWidget;
  auto* groupRowLayout = new QHBoxLayout(groupRow_);
  groupRowLayout->setContentsMargins(0, 0, 0, 0);
  groupRowLayout->addWidget(FormStyle::plainLabel(QStringLiteral("Group")));
  group_ = new QComboBox;
  group_->setObjectName(QStringLiteral("groupPicker"));
  groupRowLayout->addWidget(group_, 1);
  groupLayout->addWidget(groupRow_);
  groupPassword_ = new SensitiveTextField(QStringLiteral("Group Password"), {}, QStringLiteral("Required"));
  groupPassword_->setObjectName(QStringLiteral("groupPassword"));
  groupMark_ = new QLabel;
  groupPasswordRow_ = FormStyle::markedPasswordRow(groupPassword_, groupMark_);
  groupLayout->addWidget(groupPasswordRow_);
  membersToggle_ = new QToolButton;
  membersToggle_->setObjectName(QStringLiteral("memberChannelsToggle"));
  membersToggle_->setCheckable(true);
  membersToggle_->setChecked(false);
  membersToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  membersToggle_->setArrowType(Qt::RightArrow);
  membersToggle_->setAutoRaise(true);
  groupLayout->addWidget(membersToggle_);
  membersList_ = new QListWidget;
  membersList_->setObjectName(QStringLiteral("memberChannels"));
  membersList_->setVisible(false);
  membersList_->setMaximumHeight(140);
  groupLayout->addWidget(membersList_);
  layout->addWidget(groupSection_);

  errorSection_ = FormStyle::section();
  auto* errorLayout = new QVBoxLayout(errorSection_);
  error_ = FormStyle::errorLabel();
  error_->setObjectName(QStringLiteral("errorMessage"));
  errorLayout->addWidget(error_);
  layout->addWidget(errorSection_);
  layout->addStretch(1);
  scroll->setWidget(form);
  outer->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox;
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  confirm_ = buttons->addButton(editing ? QStringLiteral("Done") : QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  outer->addWidget(buttons);
  makePrimaryButton(confirm_);
  tabInShownOrder(buttons);

  // The activated signal comes from a choice by the user and not from the program setting the
  // index, so filling the picker in update() does not select a machine. Row 0 carries the empty
  // ID, which means no machine.
  connect(machine_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < machineValues_.size()) model_->setSelectedServiceID(machineValues_[index]);
  });
  connect(host_, &QLineEdit::textEdited, model_, &NetworkGroupSubscription::setManualHost);
  // The port is handed over when editing ends, so half-typed numbers do not reach the model. A
  // text that is no number, such as an empty one, leaves the model's port as it was.
  connect(port_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const uint port = port_->text().toUInt(&ok);
    if (ok && port <= 65535) model_->setManualPort(static_cast<std::uint16_t>(port));
    // Needed because setManualPort() is silent for an equal port: 025000 typed over 25000 changes
    // nothing in the model, and this call puts 25000 back once the field has lost focus.
    update();
  });
  connect(connect_, &QPushButton::clicked, model_, &NetworkGroupSubscription::discoverGroups);
  connect(machinePassword_, &SensitiveTextField::textChanged, model_, &NetworkGroupSubscription::setMachinePassword);
  connect(groupPassword_, &SensitiveTextField::textChanged, model_, &NetworkGroupSubscription::setGroupPassword);
  // Tells the model when a field is revealed or masked by hand, so that update() does not mask it
  // again right after the user revealed it.
  connect(machinePassword_, &SensitiveTextField::textHiddenChanged, model_,
          &NetworkGroupSubscription::setHideMachinePassword);
  connect(groupPassword_, &SensitiveTextField::textHiddenChanged, model_,
          &NetworkGroupSubscription::setHideGroupPassword);
  connect(group_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < groupValues_.size()) model_->setSelectedGroupID(groupValues_[index]);
  });
  connect(membersToggle_, &QToolButton::toggled, this, [this](bool open) {
    membersToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    membersList_->setVisible(open);
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // confirm() returns false when nothing was written, and the sheet then stays open.
  connect(confirm_, &QPushButton::clicked, this, [this] {
    if (model_->confirm()) accept();
  });
  connect(model_, &NetworkGroupSubscription::changed, this, &NetworkGroupSubscriptionView::update);
  // No changed() has come yet, so the form is brought to the model's initial state here: with no
  // machine chosen, the manual rows, the machine password and the group section are hidden.
  update();
}

// A dialog that was hidden gets a show event each time it returns. A second start() would prefill
// over the user's input and connect to the services again, so started_ lets just the first one
// through.
void NetworkGroupSubscriptionView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  model_->start();
}

// Runs at each changed(), also while the user is typing, so it must not disturb unfinished input.
// In this class the name hides QWidget::update(): an unqualified call refreshes the form and is
// not a plain repaint request.
void NetworkGroupSubscriptionView::update() {
  const auto& model = *model_;
  QList<FormStyle::Entry> machines{{QStringLiteral("Select Machine\u2026"), {}, false}};
  // Rows and values are appended in pairs. With two services the values are the empty ID, the two
  // service IDs and kManual, so choosing the second service gives row 2. For a selected ID that is
  // not listed, such as an edited group's machine not discovered yet, indexOf() gives -1.
  machineValues_ = {QString()};
  for (const auto& service : model.availableServices()) {
    machines.append({service.machineName, {}, false});
    machineValues_.append(service.id());
  }
  machines.append({QStringLiteral("Manual Connection"), QStringLiteral("network"), false});
  machineValues_.append(QString::fromLatin1(NetworkGroupSubscription::kManual));
  FormStyle::setEntries(machine_, machines, static_cast<int>(machineValues_.indexOf(model.selectedServiceID())));

  const bool manual = model.selectedServiceID() == QLatin1String(NetworkGroupSubscription::kManual);
  manualRows_->setVisible(manual);
  FormStyle::setText(host_, model.manualHost());
  // An update can come while a port is being typed, for example with a discovery answer. The model
  // still has the old port then, and writing it would wipe the input.
  if (!port_->hasFocus()) FormStyle::setText(port_, QString::number(model.manualPort()));
  connect_->setEnabled(!model.manualHost().isEmpty());
  if (const auto problem = model.manualHostProblem()) {
    FormStyle::showError(hostProblem_, *problem);
  } else {
    hostProblem_->hide();
  }

  const bool target = model.hasConnectionTarget();
  machineSection_->setVisible(target && model.machineRequiresPassword());
  FormStyle::setText(machinePassword_, model.machinePassword());
  // The model sets its flag when a check passes, which masks a revealed field again. If the user
  // reveals it after that, the flag is false and the field stays readable until another check
  // passes.
  if (model.hideMachinePassword() && !machinePassword_->isTextHidden() && model.machinePasswordValid() == true) {
    machinePassword_->setTextHidden(true);
  }
  FormStyle::setValidityMark(machineMark_, model.machinePasswordValid());

  groupSection_->setVisible(target);
  // The three conditions exclude each other, so one of the loading row, the "No groups available"
  // text and the picker row is turned on at a time.
  loadingRow_->setVisible(model.isLoading());
  noGroups_->setVisible(!model.isLoading() && model.availableGroups().isEmpty());
  groupRow_->setVisible(!model.isLoading() && !model.availableGroups().isEmpty());
  QList<FormStyle::Entry> groups{{QStringLiteral("Select Group\u2026"), {}, false}};
  groupValues_ = {QString()};
  for (const auto& group : model.availableGroups()) {
    // Counts the IDs the group names, while the toggle below counts the channels the machine
    // listed: IDs a, b and c with only a and b listed give "(3 channels)" here and "Member
    // Channels (2)" there.
    groups.append({group.name + QStringLiteral(" (") + QString::number(group.channelIDs.size()) +
                       QStringLiteral(" channels)"),
                   {}, false});
    groupValues_.append(group.id);
  }
  FormStyle::setEntries(group_, groups, static_cast<int>(groupValues_.indexOf(model.selectedGroupID())));
  const auto selected = model.selectedGroup();
  groupPasswordRow_->setVisible(selected && selected->requiresPassword);
  FormStyle::setText(groupPassword_, model.groupPassword());
  if (model.hideGroupPassword() && !groupPassword_->isTextHidden() && model.groupPasswordValid() == true) {
    groupPassword_->setTextHidden(true);
  }
  FormStyle::setValidityMark(groupMark_, model.groupPasswordValid());
  const auto members = model.selectedGroupChannels();
  membersToggle_->setVisible(!members.isEmpty());
  // The toggle keeps its state between updates, so an open list stays open when it is filled
  // again.
  membersList_->setVisible(!members.isEmpty() && membersToggle_->isChecked());
  membersToggle_->setText(QStringLiteral("Member Channels (") + QString::number(members.size()) + QStringLiteral(")"));
  membersList_->clear();
  for (const auto& channel : members) {
    // An ill-formed language code gives no locale, and the entry then ends after the dash.
    const auto locale = LocaleIdentifier::wellFormed(channel.languageCode);
    membersList_->addItem(channel.name + QStringLiteral(" \u2014 ") +
                          (locale ? FormStyle::localeDisplayName(locale->identifier) : QString()));
  }

  // The model can still hold an error after the user has gone back to "Select Machine"; without a
  // target it is kept out of sight.
  errorSection_->setVisible(target && model.errorMessage().has_value());
  if (model.errorMessage()) {
    FormStyle::showError(error_, *model.errorMessage());
  } else {
    error_->hide();
  }
  // This is where required passwords hold back the writing, as confirm() does not look at their
  // verdicts itself.
  confirm_->setEnabled(model.canSubscribe());
}

}  // namespace quorvel

#include "moc_NetworkGroupSubscriptionView.cpp"
