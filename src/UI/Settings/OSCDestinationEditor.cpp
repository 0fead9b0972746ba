/*
 * Edits one OSC destination, found by id in the DataController's list, and shows its health. Each
 * edit goes through write(), which changes that entry in a copy of the list and stores the list;
 * oscDestinationsChanged then brings the fields up to date through refresh(). Health comes
 * separately from the OSC service through callbacks that may arrive after the widget is gone, so
 * they hold it through a QPointer. The services may be null: without patterns no profiles are
 * listed, and without osc the test button stays disabled.
 */
#include "UI/Settings/OSCDestinationEditor.h"

#include "Control/ActivityLog.h"
#include "Control/OSCHelper.h"
#include "Control/PatternLibrary.h"
#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/BusyIndicator.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Icons/StatusSymbol.h"
#include "UI/Settings/SettingsControls.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// What destination() returns when the id is not in the list, so that the fields always have
// something to show. It is not added to the list, because write() changes existing entries only.
OSCDestination placeholder(const QUuid& id) {
  OSCDestination destination;
  destination.id = id;
  destination.host = QStringLiteral("127.0.0.1");
  destination.port = 8000;
  destination.transport = OSCDestination::Transport::udp;
  destination.isEnabled = true;
  return destination;
}

QFont captionFont(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 0.85);
  return font;
}

}  // namespace

OSCDestinationEditor::OSCDestinationEditor(DataController& dataController, const QUuid& destinationID,
                                           Services services, QWidget* parent)
    : QWidget(parent), data_(dataController), id_(destinationID), services_(std::move(services)) {
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  title_ = new ElidedLabel;
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  title_->setFont(titleFont);
  header->addWidget(title_, 1);
  delete_ = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete Destination"));
  header->addWidget(delete_);
  layout->addLayout(header);

  auto* first = SettingsControls::section();
  auto* firstForm = new QFormLayout;
  enabled_ = new QCheckBox(tr("Enabled"));
  firstForm->addRow(enabled_);
  profile_ = new QComboBox;
  FormStyle::addLabelledRow(firstForm, tr("Device Profile"), profile_);
  name_ = new QLineEdit;
  name_->setPlaceholderText(tr("e.g. MA3 Desk"));
  name_->setAccessibleName(tr("Name"));
  firstForm->addRow(SettingsControls::plainLabel(tr("Name")), name_);
  // The cast relies on section() having given the widget a QVBoxLayout; the same holds for the
  // sections below.
  static_cast<QVBoxLayout*>(first->layout())->addLayout(firstForm);
  layout->addWidget(first);

  auto* connection = SettingsControls::section(tr("Connection"));
  auto* connectionForm = new QFormLayout;
  host_ = new QLineEdit;
  host_->setPlaceholderText(tr("e.g. 192.168.1.100"));
  host_->setAccessibleName(tr("Host"));
  connectionForm->addRow(SettingsControls::plainLabel(tr("Host")), host_);
  port_ = new QLineEdit;
  port_->setAlignment(Qt::AlignRight);
  port_->setAccessibleName(tr("Port"));
  connectionForm->addRow(SettingsControls::plainLabel(tr("Port")), port_);
  portError_ = SettingsControls::errorLabel();
  connectionForm->addRow(portError_);
  transport_ = new QComboBox;
  // The enum value is kept as item data, so reading and selecting a transport do not depend on the
  // order of the rows.
  transport_->addItem(QStringLiteral("UDP"), static_cast<int>(OSCDestination::Transport::udp));
  transport_->addItem(QStringLiteral("TCP"), static_cast<int>(OSCDestination::Transport::tcp));
  connectionForm->addRow(SettingsControls::plainLabel(tr("Transport")), transport_);
  static_cast<QVBoxLayout*>(connection->layout())->addLayout(connectionForm);
  layout->addWidget(connection);

  healthSection_ = SettingsControls::section(tr("Health"));
  success_ = SettingsControls::plainLabel();
  success_->setFont(captionFont(success_->font()));
  success_->setWordWrap(true);
  failure_ = SettingsControls::plainLabel();
  failure_->setFont(captionFont(failure_->font()));
  failure_->setWordWrap(true);
  SettingsControls::makeSecondary(success_);
  SettingsControls::makeSecondary(failure_);
  // Each line leads with its mark: a green check for the last success, an orange triangle for the last failure.
  const int markSide = QFontMetrics(success_->font()).height();
  successMark_ = new StatusSymbol(QStringLiteral("checkmark.circle.fill"), Tone::success, markSide);
  successMark_->setAccessibleName(tr("Succeeded"));
  failureMark_ = new StatusSymbol(QStringLiteral("exclamationmark.triangle.fill"), Tone::warning, markSide);
  failureMark_->setAccessibleName(tr("Failed"));
  // Pairs each mark with its text. Top alignment keeps the mark beside the first line when the
  // text wraps.
  for (auto [mark, text] : {std::pair<QWidget*, QLabel*>{successMark_, success_}, {failureMark_, failure_}}) {
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(mark, 0, Qt::AlignTop);
    line->addWidget(text, 1);
    static_cast<QVBoxLayout*>(healthSection_->layout())->addLayout(line);
  }
  layout->addWidget(healthSection_);

  auto* testRow = new QHBoxLayout;
  test_ = new QPushButton(tr("Test Connection"));
  spinner_ = new BusyIndicator;
  testRow->addWidget(test_);
  testRow->addWidget(spinner_);
  testRow->addStretch();
  layout->addLayout(testRow);
  layout->addStretch();

  connect(enabled_, &QCheckBox::toggled, this,
          [this](bool on) { write([on](OSCDestination& d) { d.isEnabled = on; }); });
  // textEdited fires for typing only, so text set by refresh() is not written back as an edit. The
  // host field works the same way.
  connect(name_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([&text](OSCDestination& d) { d.name = text; }); });
  connect(host_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([&text](OSCDestination& d) { d.host = text; }); });
  // The port waits until editing ends, since a half-typed number such as 80 on the way to 8000
  // would otherwise be stored.
  connect(port_, &QLineEdit::editingFinished, this, &OSCDestinationEditor::commitPort);
  // activated reports a user's choice, not a selection made by code.
  connect(transport_, &QComboBox::activated, this, [this](int index) {
    const auto transport = static_cast<OSCDestination::Transport>(transport_->itemData(index).toInt());
    write([transport](OSCDestination& d) { d.transport = transport; });
  });
  connect(profile_, &QComboBox::activated, this, &OSCDestinationEditor::profileChosen);
  connect(test_, &QPushButton::clicked, this, &OSCDestinationEditor::testConnection);
  connect(delete_, &QPushButton::clicked, this, &OSCDestinationEditor::askToDelete);
  connect(&data_, &DataController::oscDestinationsChanged, this, &OSCDestinationEditor::refresh);
  if (services_.patterns) {
    connect(services_.patterns, &PatternLibrary::deviceProfilesChanged, this, &OSCDestinationEditor::refreshProfiles);
  }
  // The profile rows must exist before refresh() selects one of them. refreshHealth() then hides
  // the health section, as nothing is known yet, and loadHealth() fills it when the answer
  // arrives.
  refreshProfiles();
  refresh();
  refreshHealth();
  loadHealth();
}

void OSCDestinationEditor::askToDelete() {
  // One question at a time: another press while it is up opens no second box.
  if (deleteQuestion_) return;
  const QString name = destination().name;
  auto* question = new QMessageBox(this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setIcon(QMessageBox::Warning);
  // Keeps a name that contains markup from being rendered as rich text.
  question->setTextFormat(Qt::PlainText);
  question->setWindowTitle(tr("Delete Destination"));
  question->setText(name.isEmpty() ? tr("Delete this destination?") : tr("Delete the destination \u201C%1\u201D?").arg(name));
  question->setInformativeText(tr("Automations that send to it will no longer reach it. This cannot be undone."));
  auto* remove = question->addButton(tr("Delete"), QMessageBox::DestructiveRole);
  auto* cancel = question->addButton(tr("Cancel"), QMessageBox::RejectRole);
  // A stray Return keeps the destination.
  question->setDefaultButton(cancel);
  question->setEscapeButton(cancel);
  // Only the Delete button leads to the removal; closing the box in another way changes nothing.
  connect(remove, &QPushButton::clicked, this, &OSCDestinationEditor::removeDestination);
  deleteQuestion_ = question;
  // Returns at once without waiting for an answer, so the deletion runs later from the button's
  // signal.
  question->open();
}

// Removes by id, so it does not matter if the list changed while the question was open. deleted()
// is emitted after the shortened list has been handed over, and also when the destination was
// already gone.
void OSCDestinationEditor::removeDestination() {
  auto list = data_.oscDestinations();
  list.removeIf([this](const OSCDestination& d) { return d.id == id_; });
  data_.setOscDestinations(list);
  emit deleted();
}

// Returns a copy read from the current list; changing it stores nothing, which is what write() is
// for.
OSCDestination OSCDestinationEditor::destination() const {
  for (const auto& destination : data_.oscDestinations()) {
    if (destination.id == id_) return destination;
  }
  return placeholder(id_);
}

QString OSCDestinationEditor::title() const {
  return title_->fullText();
}

// Starts from the current list on each call instead of from the shown fields, so an edit to one
// field keeps the values of the others and of the other destinations. It stops at the first entry
// with the id, and the list is stored only if one was found.
void OSCDestinationEditor::write(const std::function<void(OSCDestination&)>& change) {
  auto list = data_.oscDestinations();
  for (auto& destination : list) {
    if (destination.id == id_) {
      change(destination);
      data_.setOscDestinations(list);
      return;
    }
  }
  // Gone: the edit is dropped.
}

void OSCDestinationEditor::commitPort() {
  const auto port = SettingsControls::enteredPort(port_->text(), portError_);
  // Without a valid port nothing is stored and the typed text stays in the field to be corrected.
  if (!port) return;
  write([port = *port](OSCDestination& d) { d.port = port; });
  // Shows the port as stored, so the field ends up in the form portText() gives it.
  SettingsControls::setText(port_, SettingsControls::portText(destination().port));
}

void OSCDestinationEditor::profileChosen(int index) {
  const QString chosen = profile_->itemData(index).toString();
  // The "None" row carries an empty text, which is stored as no profile.
  const std::optional<QString> profile = chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
  // Choosing the current profile again must not reset a port the user has changed. If the port was
  // set to 9000 after picking the profile, picking it once more keeps 9000.
  if (profile == destination().deviceProfile) return;
  // Stays empty for "None" and for a device that is not in the library, and the port is then left
  // alone.
  std::optional<std::uint16_t> defaultPort;
  if (profile && services_.patterns) {
    for (const auto& candidate : services_.patterns->deviceProfiles()) {
      if (candidate.device == *profile) {
        defaultPort = candidate.defaultPort;
        break;
      }
    }
  }
  // Profile and port change in one write, so listeners do not see the new profile with the old
  // port.
  write([&](OSCDestination& d) {
    d.deviceProfile = profile;
    if (defaultPort) d.port = *defaultPort;
  });
}

void OSCDestinationEditor::refreshProfiles() {
  // Clearing and refilling would otherwise emit index changes for a choice nobody made.
  const QSignalBlocker blocker(profile_);
  profile_->clear();
  profile_->addItem(tr("None"), QString());
  if (services_.patterns) {
    for (const auto& profile : services_.patterns->deviceProfiles()) profile_->addItem(profile.device, profile.device);
  }
  const auto current = destination().deviceProfile;
  // A stored profile that is not listed gives -1, which selects no row, so it does not appear as
  // "None".
  profile_->setCurrentIndex(current ? profile_->findData(*current) : 0);
}

void OSCDestinationEditor::refresh() {
  const OSCDestination d = destination();
  // A missing name reads as the placeholder the list row shows, not as a name.
  ShownName::showIn(title_, d.name, tr("Untitled Destination"));
  SettingsControls::setChecked(enabled_, d.isEnabled);
  SettingsControls::setText(name_, d.name);
  SettingsControls::setText(host_, d.host);
  // While a port error is shown, the rejected text stays, even if another field's edit causes this
  // refresh. isHidden() tells whether the label itself was hidden, so the check also works before
  // the page is on screen.
  if (portError_->isHidden()) SettingsControls::setText(port_, SettingsControls::portText(d.port));
  {
    const QSignalBlocker blocker(transport_);
    transport_->setCurrentIndex(transport_->findData(static_cast<int>(d.transport)));
  }
  {
    const QSignalBlocker blocker(profile_);
    profile_->setCurrentIndex(d.deviceProfile ? profile_->findData(*d.deviceProfile) : 0);
  }
  // Testing needs an enabled destination, an OSC service and no test under way. testing_ drives
  // the spinner too, so this must run after each change of it.
  test_->setEnabled(!testing_ && d.isEnabled && services_.osc != nullptr);
  spinner_->setVisible(testing_);
}

// Uses the largest whole unit and rounds down: 59 seconds gives "59 sec", 3599 gives "59 min",
// 7300 gives "2 hr" and 90000 gives "1 day". A time after now, as when clocks differ, counts as "0
// sec".
QString OSCDestinationEditor::elapsedText(const QDateTime& since, const QDateTime& now) {
  const qint64 seconds = std::max<qint64>(0, since.secsTo(now));
  if (seconds < 60) return QStringLiteral("%1 sec").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1 min").arg(seconds / 60);
  if (seconds < 86400) return QStringLiteral("%1 hr").arg(seconds / 3600);
  const qint64 days = seconds / 86400;
  return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

// The ages are worked out at this moment and do not advance until the next call. Success and
// failure are shown independently, so an earlier failure can stand beside a later success.
void OSCDestinationEditor::refreshHealth() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const bool hasSuccess = health_ && health_->lastSuccessfulSend;
  // The failure line uses both the message and the time, so both must be present before they are
  // read below.
  const bool hasFailure = health_ && health_->lastFailureMessage && health_->lastFailure;
  healthSection_->setVisible(health_ && (health_->lastFailureMessage || health_->lastSuccessfulSend));
  success_->setVisible(hasSuccess);
  successMark_->setVisible(hasSuccess);
  failure_->setVisible(hasFailure);
  failureMark_->setVisible(hasFailure);
  if (hasSuccess) {
    success_->setText(tr("Last success: ") + elapsedText(*health_->lastSuccessfulSend, now) + tr(" ago"));
  }
  if (hasFailure) {
    failure_->setText(*health_->lastFailureMessage + QStringLiteral(" \u2014 ") + elapsedText(*health_->lastFailure, now) +
                      tr(" ago"));
  }
}

void OSCDestinationEditor::loadHealth() {
  if (!services_.osc) return;
  // The answer may come after the page is closed; the pointer is then null and the answer is
  // dropped.
  QPointer<OSCDestinationEditor> self(this);
  services_.osc->health(id_, [self](DestinationHealth health) {
    if (!self) return;
    self->health_ = std::move(health);
    self->refreshHealth();
  });
}

// Sends a /ping message, then asks for the destination's health, and ends the test only when both
// have answered. Until then testing_ blocks a second test.
void OSCDestinationEditor::testConnection() {
  if (!services_.osc || testing_) return;
  testing_ = true;
  // Disables the button and shows the spinner before the send begins.
  refresh();
  // A copy, so edits made during the test change neither what is sent nor what is logged.
  const OSCDestination target = destination();
  OSCMessage ping;
  ping.addressPattern = QStringLiteral("/ping");
  QPointer<OSCDestinationEditor> self(this);
  // Captured on their own because the callbacks still need the service and the log when the editor
  // no longer exists.
  auto osc = services_.osc;
  auto log = services_.activityLog;
  const QUuid id = id_;
  osc->send(ping, target, [self, osc, log, id, target](OSCHelper::Result result) {
    const bool passed = result.has_value();
    osc->health(id, [self, log, target, passed](DestinationHealth health) {
      // The destination that was tested, whatever the page shows by now.
      const QString text = (passed ? QStringLiteral("Health check passed: ") : QStringLiteral("Health check failed: ")) +
                           target.name + QStringLiteral(" (") + target.host + QLatin1Char(':') +
                           QString::number(target.port) + QLatin1Char(')');
      // Logged before the check on self, so the outcome is recorded even when the page was closed
      // during the test.
      if (log) log->append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::internal, text);
      if (!self) return;
      self->health_ = std::move(health);
      // Cleared before refresh(), which reads it to enable the button and hide the spinner.
      self->testing_ = false;
      self->refreshHealth();
      self->refresh();
    });
  });
}

}  // namespace quorvel

#include "moc_OSCDestinationEditor.cpp"
