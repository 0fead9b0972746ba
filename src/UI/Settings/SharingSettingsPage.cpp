/*
 * Shows the network sharing settings and writes edits back to the data controller, which holds the
 * stored values. An edit copies the current settings, changes one field and stores the whole. The
 * controller's change signals run refresh(), which fills the controls again from what is stored
 * and leaves alone a password being typed or a port marked as wrong. The same pass updates the
 * server error, the list of channels held back and the machine's network details.
 */
#include "UI/Settings/SharingSettingsPage.h"

#include "Data/DataController.h"
#include "Model/OnwardSharing.h"
#include "NetworkUtility/NetworkInfo.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/InterfaceMonitor.h"
#include "UI/Settings/NetworkInterfacePicker.h"
#include "UI/Settings/SettingsControls.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

SharingSettingsPage::SharingSettingsPage(DataController& dataController, SettingsServices services, QWidget* parent)
    : QWidget(parent), data_(dataController), services_(services.withDefaults()) {
  auto* layout = new QVBoxLayout(this);

  auto* first = SettingsControls::section();
  enable_ = new QCheckBox(tr("Enable Network Sharing"));
  first->layout()->addWidget(enable_);
  first->layout()->addWidget(HelpText::label(
      tr("Allow this machine to share transcript data with other Quorvel instances on the local network.")));
  layout->addWidget(first);

  broadcast_ = SettingsControls::section(tr("Broadcast Settings"));
  auto* form = new QFormLayout;
  // Reads and writes through the controller on each use, so the picker holds no copy of the
  // settings that could overwrite a change made elsewhere.
  Binding<QString> interfaceSetting([this] { return data_.networkSettings().interface; },
                                    [this](const QString& name) {
                                      auto settings = data_.networkSettings();
                                      settings.interface = name;
                                      data_.setNetworkSettings(settings);
                                    });
  interface_ = new NetworkInterfacePicker(tr("Network Interface"), interfaceSetting,
                                          new InterfaceMonitor(services_.networkInterfaces, services_.watchNetworkChanges));
  form->addRow(SettingsControls::plainLabel(tr("Network Interface")), interface_);
  serverError_ = SettingsControls::errorLabel();
  serverError_->setObjectName(QStringLiteral("sharingServerError"));
  form->addRow(serverError_);
  name_ = new QLineEdit;
  name_->setAccessibleName(tr("Broadcast Name"));
  form->addRow(SettingsControls::plainLabel(tr("Broadcast Name")), name_);
  port_ = new QLineEdit;
  port_->setAccessibleName(tr("Port"));
  form->addRow(SettingsControls::plainLabel(tr("Port")), port_);
  portError_ = SettingsControls::errorLabel();
  form->addRow(portError_);
  // QLayout itself has no addLayout(). The cast relies on section() giving its box a QVBoxLayout,
  // and has to change if that does.
  static_cast<QVBoxLayout*>(broadcast_->layout())->addLayout(form);
  password_ = new SensitiveTextField(tr("Machine Password"), data_.networkSettings().machinePassword, tr("No Password"));
  broadcast_->layout()->addWidget(password_);
  withheld_ = HelpText::label({});
  withheld_->setObjectName(QStringLiteral("withheldChannels"));
  // The label lists channel names; as plain text, a name that holds markup is shown as written.
  withheld_->setTextFormat(Qt::PlainText);
  broadcast_->layout()->addWidget(withheld_);
  layout->addWidget(broadcast_);

  auto* information = SettingsControls::section(tr("Network Information"));
  auto* infoForm = new QFormLayout;
  address_ = SettingsControls::plainLabel();
  hostName_ = SettingsControls::plainLabel();
  machineID_ = SettingsControls::plainLabel();
  machineID_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Lets the user copy the values to enter them on another machine.
  for (auto* value : {address_, hostName_, machineID_}) value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoForm->addRow(SettingsControls::plainLabel(tr("Local IP Address")), address_);
  infoForm->addRow(SettingsControls::plainLabel(tr("Hostname")), hostName_);
  infoForm->addRow(SettingsControls::plainLabel(tr("Machine ID")), machineID_);
  static_cast<QVBoxLayout*>(information->layout())->addLayout(infoForm);
  information->layout()->addWidget(
      HelpText::label(tr("Other machines will use this information to identify and connect to this broadcaster.")));
  layout->addWidget(information);
  layout->addStretch();

  // Takes a fresh copy at the moment of the edit, so the other fields keep their latest stored
  // values. The slots below hold this lambda by value because they outlive the constructor.
  auto writeSettings = [this](auto change) {
    auto settings = data_.networkSettings();
    change(settings);
    data_.setNetworkSettings(settings);
  };
  connect(enable_, &QCheckBox::toggled, this,
          [writeSettings](bool on) { writeSettings([on](NetworkSettings& s) { s.enabled = on; }); });
  // textEdited reports typing but not setText(), so refresh() filling the field does not write the
  // name back. The name is stored with each keystroke.
  connect(name_, &QLineEdit::textEdited, this, [writeSettings](const QString& text) {
    writeSettings([&text](NetworkSettings& s) { s.broadcastName = text; });
  });
  // Waits for the end of editing, so "80" on the way to "8080" is not stored as a port.
  connect(port_, &QLineEdit::editingFinished, this, &SharingSettingsPage::commitPort);
  // Applied when editing is finished: every keystroke would restart the server with a
  // partial password, each briefly live.
  connect(password_->lineEdit(), &QLineEdit::editingFinished, this, [this, writeSettings] {
    const QString text = password_->text();
    // Cleared before the comparison and the write: refresh() skips a modified field, so a flag
    // left set would keep later changes of the stored password from appearing.
    password_->lineEdit()->setModified(false);
    // editingFinished also comes when the field merely loses focus; an unchanged password must not
    // cause a write.
    if (text == data_.networkSettings().machinePassword) return;
    writeSettings([&text](NetworkSettings& s) { s.machinePassword = text; });
  });
  connect(&data_, &DataController::networkSettingsChanged, this, &SharingSettingsPage::refresh);
  // The channels held back depend on the configuration as well as on the network settings.
  connect(&data_, &DataController::configurationChanged, this, &SharingSettingsPage::refresh);
  connect(&data_, &DataController::sharingServerProblemChanged, this, &SharingSettingsPage::refresh);
  refresh();
}

// An entry that yields no port stores nothing, and the typed text stays in the field for
// correction.
void SharingSettingsPage::commitPort() {
  const auto port = SettingsControls::enteredPort(port_->text(), portError_);
  if (!port) return;
  auto settings = data_.networkSettings();
  settings.port = *port;
  data_.setNetworkSettings(settings);
  // Reads the port back from the controller, so the field shows the stored value in its standard
  // form rather than the text as typed.
  SettingsControls::setText(port_, SettingsControls::portText(data_.networkSettings().port));
}

// Runs after any of the three connected signals, possibly while the user is typing, so it must not
// disturb unfinished input.
void SharingSettingsPage::refresh() {
  const auto& settings = data_.networkSettings();
  SettingsControls::setChecked(enable_, settings.enabled);
  broadcast_->setEnabled(settings.enabled);
  SettingsControls::setText(name_, settings.broadcastName);
  const QString host = NetworkInfo::hostName();
  // An empty name field shows the host name in its place; the stored name stays empty.
  name_->setPlaceholderText(host);
  // While a port error is showing, the rejected text is kept beside it. isHidden() asks about the
  // label's own state; isVisible() would also be false whenever the page itself is not on screen.
  if (portError_->isHidden()) SettingsControls::setText(port_, SettingsControls::portText(settings.port));
  // A password being typed is not put back to the stored one.
  if (!password_->lineEdit()->isModified() && password_->text() != settings.machinePassword) {
    const QSignalBlocker blocker(password_);
    password_->setText(settings.machinePassword);
  }

  interface_->refresh();
  // With sharing off an empty text is passed, even if the controller still reports a problem.
  SettingsControls::setError(serverError_, settings.enabled ? data_.sharingServerProblem().value_or(QString()) : QString());

  // Channels received under another machine's password that a shared group would pass on.
  QStringList names;
  // Worked out anew each time because the result depends on the machine password: setting one can
  // change which channels are held back.
  for (const auto& channel : OnwardSharing::withheldChannels(data_.configuration().channels(), settings.machinePassword)) {
    // Each name gets its own quotation marks, so a name that contains a comma still reads as one
    // entry in the joined list.
    names.append(QStringLiteral("\u201C") + channel.name + QStringLiteral("\u201D"));
  }
  // With nothing held back the label is hidden and its text emptied, so no old names remain in it.
  withheld_->setVisible(!names.isEmpty());
  withheld_->setText(names.isEmpty() ? QString()
                                     : tr("Not shared: %1. These channels came from another machine under a password; "
                                          "set a machine password here or a password on their group to share them.")
                                           .arg(names.join(QStringLiteral(", "))));

  // The address is optional and shows as "Unavailable" when there is none. These values are read
  // again on each refresh, not kept from construction.
  address_->setText(NetworkInfo::primaryAddress().value_or(tr("Unavailable")));
  hostName_->setText(host);
  machineID_->setText(NetworkInfo::deviceIdentifier());
}

}  // namespace quorvel

#include "moc_SharingSettingsPage.cpp"
