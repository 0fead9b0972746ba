/*
 * Builds the widgets once, then redraws them all from the data controller in refresh(). Each
 * control writes its setting to the controller, whose change signals lead back to refresh(), so
 * the page keeps no settings of its own beyond port text still being edited and whether the key is
 * masked. The port is checked on every edit but handed on only when editing ends. A new key goes
 * to storage first and to the controller after that.
 */
#include "UI/Settings/ApplicationAPISettingsPage.h"

#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/StatusColors.h"

#include "Data/DataController.h"
#include "UI/Helpers/SymbolIcons.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/SettingsControls.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// These bounds guard the documentation link; typed ports are checked by
// SettingsControls::enteredPort. Port 0 is left out because no client can connect to it.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

}  // namespace

// The closing refresh() touches nearly every widget, so all of them must exist before it runs.
ApplicationAPISettingsPage::ApplicationAPISettingsPage(DataController& dataController, SettingsServices services,
                                                       QWidget* parent)
    : QWidget(parent), data_(dataController), services_(services.withDefaults()), errorAlert_(new ErrorAlert(this, QStringLiteral("OK"), this)) {
  auto* layout = new QVBoxLayout(this);

  auto* first = SettingsControls::section();
  enable_ = new QCheckBox(tr("Enable Application API"));
  first->layout()->addWidget(enable_);
  first->layout()->addWidget(HelpText::label(
      tr("Expose an HTTP API on the local network for external applications to read Quorvel state.")));
  layout->addWidget(first);

  settings_ = SettingsControls::section(tr("Settings"));
  auto* form = new QFormLayout;
  port_ = new QLineEdit;
  port_->setAccessibleName(tr("Port"));
  form->addRow(SettingsControls::plainLabel(tr("Port")), port_);
  portError_ = SettingsControls::errorLabel();
  form->addRow(portError_);

  // The caption, icon and text share one widget so that refresh() can show or hide the row as a
  // whole.
  statusRow_ = new QWidget;
  auto* statusLayout = new QHBoxLayout(statusRow_);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  statusLayout->addWidget(SettingsControls::plainLabel(tr("Status")));
  statusLayout->addStretch();
  statusIcon_ = SettingsControls::plainLabel();
  status_ = SettingsControls::plainLabel();
  statusLayout->addWidget(statusIcon_);
  statusLayout->addWidget(status_);
  form->addRow(statusRow_);

  auth_ = new QCheckBox(tr("Require Authentication"));
  form->addRow(auth_);
  openWarning_ = SettingsControls::plainLabel();
  openWarning_->setWordWrap(true);
  StatusColors::apply(openWarning_, Tone::warning);
  openWarning_->setText(tr("Without authentication, anyone on your local network can control Quorvel "
                           "through this API."));
  form->addRow(openWarning_);

  // The key has a line of its own under its title and buttons, so a long key never pushes
  // Regenerate off the page; one wider than the page is shortened in the middle.
  keyRow_ = new QWidget;
  auto* keyRows = new QVBoxLayout(keyRow_);
  keyRows->setContentsMargins(0, 0, 0, 0);
  keyRows->setSpacing(2);
  auto* keyLayout = new QHBoxLayout;
  keyLayout->addWidget(SettingsControls::plainLabel(tr("API Key")));
  keyLayout->addStretch();
  key_ = new ElidedLabel({}, Qt::ElideMiddle);
  key_->setObjectName(QStringLiteral("apiKey"));
  key_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  key_->setAccessibleName(tr("API Key"));
  SettingsControls::makeSecondary(key_);
  // The button gets no icon or tooltip here: both depend on hideKey_, so refresh() sets them.
  reveal_ = new QToolButton;
  reveal_->setAutoRaise(true);
  keyLayout->addWidget(reveal_);
  copy_ = new QToolButton;
  copy_->setAutoRaise(true);
  copy_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  copy_->setToolTip(tr("Copy"));
  copy_->setAccessibleName(tr("Copy"));
  keyLayout->addWidget(copy_);
  regenerate_ = new QPushButton(tr("Regenerate"));
  regenerate_->setFlat(true);
  keyLayout->addWidget(regenerate_);
  keyRows->addLayout(keyLayout);
  keyRows->addWidget(key_);
  form->addRow(keyRow_);
  keyProblem_ = SettingsControls::plainLabel(
      tr("The keyring did not store an API key, so the API cannot start while authentication is on. Make sure "
         "the desktop's keyring is running and unlocked, then choose Regenerate."));
  keyProblem_->setObjectName(QStringLiteral("apiKeyProblem"));
  keyProblem_->setWordWrap(true);
  StatusColors::apply(keyProblem_, Tone::error);
  form->addRow(keyProblem_);

  docs_ = new QPushButton(tr("Open API Documentation"));
  docs_->setFlat(true);
  docs_->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  form->addRow(docs_);

  // QLayout has no addLayout(), so this cast relies on SettingsControls::section() giving its box
  // a QVBoxLayout.
  static_cast<QVBoxLayout*>(settings_->layout())->addLayout(form);
  layout->addWidget(settings_);
  layout->addStretch();

  connect(enable_, &QCheckBox::toggled, this, [this](bool on) { data_.setApiEnabled(on); });
  connect(auth_, &QCheckBox::toggled, this, [this](bool on) { data_.setApiAuthEnabled(on); });
  // Checked while typing; stored when editing ends (so the server does not restart on every
  // digit), and only a valid port.
  connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) { validatedPort(text); });
  connect(port_, &QLineEdit::editingFinished, this, &ApplicationAPISettingsPage::commitPort);
  // The mask is state of this page alone and no controller signal announces it, so the redraw is
  // called directly.
  connect(reveal_, &QToolButton::clicked, this, [this] {
    hideKey_ = !hideKey_;
    refresh();
  });
  connect(copy_, &QToolButton::clicked, this, &ApplicationAPISettingsPage::copyKey);
  connect(regenerate_, &QPushButton::clicked, this, &ApplicationAPISettingsPage::regenerateKey);
  // The address is worked out again on each click, since the server may have stopped or moved to
  // another port.
  connect(docs_, &QPushButton::clicked, this, [this] {
    const QUrl url = documentationUrl();
    if (url.isValid() && !url.isEmpty()) services_.openUrl(url);
  });

  // The braced list compiles only while these signals share one signature; a signal with other
  // parameters needs a connect of its own.
  for (auto signal : {&DataController::apiEnabledChanged, &DataController::apiPortChanged,
                      &DataController::apiAuthEnabledChanged, &DataController::apiKeyChanged,
                      &DataController::apiBoundPortChanged}) {
    connect(&data_, signal, this, &ApplicationAPISettingsPage::refresh);
  }
  refresh();
}

// Uses the port the server is bound to, not the one in the settings, so the link fits the running
// server. A bound port of 8080 gives host localhost, port 8080 and path /docs; no bound port, or
// one outside 1 to 65535, gives an empty URL.
QUrl ApplicationAPISettingsPage::documentationUrl() const {
  const auto bound = data_.apiBoundPort();
  if (!bound || *bound < kMinPort || *bound > kMaxPort) return {};
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("localhost"));
  url.setPort(*bound);
  url.setPath(QStringLiteral("/docs"));
  return url;
}

// Typing and committing share this check and its error label. The typing handler ignores the
// returned port, while commitPort() stores it.
std::optional<int> ApplicationAPISettingsPage::validatedPort(const QString& text) {
  return SettingsControls::enteredPort(text, portError_);
}

void ApplicationAPISettingsPage::commitPort() {
  const auto port = validatedPort(port_->text());
  // A rejected text keeps its modified flag, so refresh() leaves it in the field.
  if (!port) return;
  // Cleared before the port is stored: refresh() skips a modified field, so a change signal sent
  // by the setter would otherwise not update it.
  port_->setModified(false);
  data_.setApiPort(*port);
  // Read back from the controller, so the field shows the stored port even when no change signal
  // was sent.
  SettingsControls::setText(port_, SettingsControls::portText(data_.apiPort()));
}

// Takes the key from the controller rather than the label, so copying works while the key is
// masked.
void ApplicationAPISettingsPage::copyKey() {
  const auto& key = data_.apiKey();
  if (!key) return;
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(*key);
}

void ApplicationAPISettingsPage::regenerateKey() {
  const QString key = services_.generateApiKey();
  // A key the keyring refused would be lost at the next start: keep the stored one.
  if (key.isEmpty() || !services_.saveApiKey(key)) {
    errorAlert_->setError(AlertError{tr("The new API key could not be stored"),
                                     tr("The keyring did not accept it, so the current key stays in use. "
                                        "Make sure the desktop's keyring is running and unlocked, then try again.")});
    return;
  }
  // Reached only after the key was stored. The page does not redraw itself here but relies on
  // apiKeyChanged.
  data_.setApiKey(key);
}

// Reads every value afresh, so it can run after any of the signals, in any order.
void ApplicationAPISettingsPage::refresh() {
  const bool enabled = data_.apiEnabled();
  SettingsControls::setChecked(enable_, enabled);
  // Disabling the group box also disables everything inside it, including the port field and the
  // key buttons.
  settings_->setEnabled(enabled);
  // Text being typed (or rejected, beside its message) stays until it is committed.
  if (!port_->isModified()) SettingsControls::setText(port_, SettingsControls::portText(data_.apiPort()));

  const auto bound = data_.apiBoundPort();
  const bool auth = data_.apiAuthEnabled();
  const auto& key = data_.apiKey();
  // With authentication on the server never runs without a key; only a refusing keyring leaves none.
  const bool keyMissing = auth && !key;
  statusRow_->setVisible(enabled);
  // A bound port wins over a missing key. With no server bound, authentication on and no key reads
  // "Stopped: no API key"; the same state with authentication off reads just "Stopped". Each
  // branch sets text, colour and icon, because the labels are reused and would keep the previous
  // look.
  if (bound) {
    status_->setText(tr("Listening on port ") + SettingsControls::portText(*bound));
    StatusColors::apply(status_, Tone::success);
    statusIcon_->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(14, 14));
  } else if (keyMissing) {
    status_->setText(tr("Stopped: no API key"));
    StatusColors::apply(status_, Tone::error);
    statusIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(14, 14));
  } else {
    status_->setText(tr("Stopped"));
    SettingsControls::makeSecondary(status_);
    statusIcon_->setPixmap(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(14, 14));
  }

  SettingsControls::setChecked(auth_, auth);
  keyRow_->setVisible(auth);
  // Depends on authentication and the key alone, so the problem shows even while the API is
  // switched off; the open access warning also needs the API on.
  keyProblem_->setVisible(keyMissing);
  openWarning_->setVisible(enabled && !auth);
  if (hideKey_) {
    // The mask is always 12 bullets, whatever the key's length and even when there is no key.
    key_->setFullText(QString(kMaskLength, QChar(0x2022)));
    key_->setSelectable(false);
  } else {
    key_->setFullText(key ? *key : tr("No key generated"));
    // The "No key generated" text cannot be selected as if it were a key.
    key_->setSelectable(key.has_value());
  }
  // The icon and tooltip name what a click will do, not the present state.
  reveal_->setIcon(symbolIcon(hideKey_ ? Symbol::eye : Symbol::eyeSlash, QPalette::ButtonText));
  reveal_->setToolTip(hideKey_ ? tr("Show") : tr("Hide"));
  // Taken from the tooltip, so the tooltip has to be set first.
  reveal_->setAccessibleName(reveal_->toolTip());
  copy_->setEnabled(key.has_value());

  // A bound port outside the valid range hides the link, though the status above still shows that
  // port.
  docs_->setVisible(enabled && bound && !documentationUrl().isEmpty());
}

}  // namespace quorvel

#include "moc_ApplicationAPISettingsPage.cpp"
