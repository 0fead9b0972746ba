/*
 * Shows the state of the microphone and speech permissions and lets the user ask for them. The
 * data controller holds the access states and the server's reachability; this view keeps only
 * whether a request is running. Clicks, change signals, request callbacks and showing the view all
 * end in refresh(), which derives every row and help text anew from those values. A new state
 * therefore belongs in the refresh path, not in the signal handlers.
 */
#include "UI/Settings/AccessView.h"

#include "UI/Helpers/StatusColors.h"

#include "Data/DataController.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QString dotColor(AccessStatus status) {
  switch (status) {
    case AccessStatus::notDetermined: return QStringLiteral("grey");
    case AccessStatus::authorized: return QStringLiteral("green");
    case AccessStatus::unknown: return QStringLiteral("orange");
    case AccessStatus::denied:
    case AccessStatus::restricted: return QStringLiteral("red");
  }
  return QStringLiteral("grey");
}

// Names other than these three, "grey" among them, get the secondary tone, so a new colour name in
// dotColor() or dotColorName() needs a line here as well.
Tone dotTone(const QString& name) {
  if (name == QLatin1String("green")) return Tone::success;
  if (name == QLatin1String("orange")) return Tone::warning;
  if (name == QLatin1String("red")) return Tone::error;
  return Tone::secondary;
}

// An unknown status counts here and also as one that can be asked for in refreshRow(), so it shows
// the grant button and the footer together.
bool needsSystemSettings(AccessStatus status) {
  return status == AccessStatus::denied || status == AccessStatus::restricted || status == AccessStatus::unknown;
}

}  // namespace

AccessView::AccessView(DataController& dataController, SettingsServices services, QWidget* parent)
    : QWidget(parent), data_(dataController), services_(services.withDefaults()) {
  auto* layout = new QVBoxLayout(this);

  auto* permissions = SettingsControls::section();
  input_ = makeRow(tr("Microphone"), Permission::microphone, permissions->layout());
  speech_ = makeRow(tr("Speech Recognition"), Permission::speechRecognition, permissions->layout());
  // Text and button share one container, so refresh() can show or hide them in one step without
  // touching the button's own visibility, which is decided once below.
  footer_ = new QWidget;
  auto* footerLayout = new QVBoxLayout(footer_);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  auto* footerText = SettingsControls::plainLabel(
      tr("Grant microphone access in the desktop's Privacy settings, and check that the sound server "
         "(PulseAudio or PipeWire) is running."));
  footerText->setObjectName(QStringLiteral("permissionsFooterText"));
  footerText->setWordWrap(true);
  footerText->setAlignment(Qt::AlignCenter);
  StatusColors::apply(footerText, Tone::error);
  footerLayout->addWidget(footerText);
  openPrivacy_ = new QPushButton(tr("Open Privacy Settings"));
  // Without the desktop's settings program the button would do nothing.
  openPrivacy_->setVisible(services_.hasSystemSettings(SystemSettingsPane::privacy));
  footerLayout->addWidget(openPrivacy_, 0, Qt::AlignHCenter);
  permissions->layout()->addWidget(footer_);
  serverHelp_ = SettingsControls::plainLabel(
      tr("The sound server does not answer, so no channel can hear its input. Start it (for example with "
         "\u201Csystemctl --user start pipewire-pulse\u201D or \u201Cpulseaudio --start\u201D); the channels "
         "start again by themselves once it answers."));
  serverHelp_->setObjectName(QStringLiteral("audioServerHelp"));
  serverHelp_->setWordWrap(true);
  serverHelp_->setAlignment(Qt::AlignCenter);
  serverHelp_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusColors::apply(serverHelp_, Tone::warning);
  permissions->layout()->addWidget(serverHelp_);
  layout->addWidget(permissions);

  layout->addStretch();

  connect(openPrivacy_, &QPushButton::clicked, this,
          [this] { services_.openSystemSettings(SystemSettingsPane::privacy); });
  connect(&data_, &DataController::inputAccessChanged, this, &AccessView::refresh);
  connect(&data_, &DataController::speechAccessChanged, this, &AccessView::refresh);
  connect(&data_, &DataController::audioServerReachabilityChanged, this, &AccessView::refresh);
  // Must stay last: it uses the rows, the footer and the server help created above.
  refresh();
}

// Builds all the parts of a row side by side; refreshRow() later decides which of them show. The
// widgets belong to the row's parent widget, so Row merely points to them and can be copied
// freely.
AccessView::Row AccessView::makeRow(const QString& title, Permission permission, QLayout* layout) {
  Row row;
  auto* widget = new QWidget;
  auto* h = new QHBoxLayout(widget);
  h->setContentsMargins(0, 0, 0, 0);
  row.title = SettingsControls::plainLabel(title);
  h->addWidget(row.title);
  h->addStretch();
  row.progress = SettingsControls::plainLabel(tr("Authorization in progress…"));
  SettingsControls::makeSecondary(row.progress);
  h->addWidget(row.progress);
  row.grant = new QPushButton(tr("Grant Access"));
  h->addWidget(row.grant);
  row.status = SettingsControls::plainLabel();
  SettingsControls::makeSecondary(row.status);
  h->addWidget(row.status);
  row.dot = SettingsControls::plainLabel(QStringLiteral("\u25CF"));
  h->addWidget(row.dot);
  layout->addWidget(widget);
  connect(row.grant, &QPushButton::clicked, this, [this, permission] { grantAccess(permission); });
  return row;
}

bool AccessView::isRequestInProgress(Permission permission) const {
  return permission == Permission::microphone ? inputInProgress_ : speechInProgress_;
}

// The server check comes first because it overrides the green of an authorized microphone. Speech
// recognition is never affected by it.
QString AccessView::dotColorName(Permission permission) const {
  if (permission == Permission::microphone && audioServerBlocksMicrophone()) return QStringLiteral("orange");
  return dotColor(permission == Permission::microphone ? data_.inputAccess() : data_.speechAccess());
}

// Requires an authorized microphone: while access is denied or undecided, the permission is the
// first thing to solve and the server is not mentioned.
bool AccessView::audioServerBlocksMicrophone() const {
  return data_.inputAccess() == AccessStatus::authorized && !data_.audioServerReachable();
}

void AccessView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The permissions may have changed elsewhere while the view was hidden. The refresh() below runs
  // whether or not these updates emit a change signal.
  data_.updateInputAccessStatus();
  data_.updateSpeechAccessStatus();
  refresh();
}

void AccessView::grantAccess(Permission permission) {
  bool& flag = permission == Permission::microphone ? inputInProgress_ : speechInProgress_;
  // Set before the request starts, so that the grant button is already hidden against a second
  // click, and a callback that runs at once clears the flag instead of being overwritten by it.
  flag = true;
  refresh();
  // The answer can arrive after the view is destroyed; the guarded pointer is then null and the
  // callback does nothing.
  QPointer<AccessView> self(this);
  // The result passed in is ignored, since refresh() reads the status from the data controller.
  auto finished = [self, permission](bool) {
    if (!self) return;
    (permission == Permission::microphone ? self->inputInProgress_ : self->speechInProgress_) = false;
    self->refresh();
  };
  if (permission == Permission::microphone) {
    data_.requestInputAccess(finished);
  } else {
    data_.requestSpeechAccess(finished);
  }
}

void AccessView::refreshRow(Row& row, Permission permission) {
  const AccessStatus status = permission == Permission::microphone ? data_.inputAccess() : data_.speechAccess();
  const bool inProgress = isRequestInProgress(permission);
  // Exactly one of the three parts shows. With notDetermined it is the grant button, during a
  // request the progress text, and with authorized, denied or restricted the status text.
  const bool ask = status == AccessStatus::notDetermined || status == AccessStatus::unknown;
  row.progress->setVisible(inProgress);
  row.grant->setVisible(!inProgress && ask);
  row.status->setVisible(!inProgress && !ask);
  // A granted microphone is no use while the audio server does not answer: say so, not "Authorized".
  const bool serverDown = permission == Permission::microphone && audioServerBlocksMicrophone();
  // serverDown implies an authorized status, so this text lands in a label that is visible unless
  // a request is running.
  row.status->setText(serverDown ? tr("Audio server unavailable") : accessStatusText(status));
  StatusColors::apply(row.dot, dotTone(dotColorName(permission)));
}

void AccessView::refresh() {
  const AccessStatus input = data_.inputAccess();
  const AccessStatus speech = data_.speechAccess();
  refreshRow(input_, Permission::microphone);
  refreshRow(speech_, Permission::speechRecognition);
  // The two help blocks are independent: with speech denied, the microphone authorized and the
  // server silent, both show.
  footer_->setVisible(needsSystemSettings(input) || needsSystemSettings(speech));
  serverHelp_->setVisible(audioServerBlocksMicrophone());
}

}  // namespace quorvel

#include "moc_AccessView.cpp"
