/*
 * Builds the update settings page and keeps it equal to the update manager. User actions go from
 * the widgets to the manager; the manager's change signals come back through refresh, which
 * rewrites all the changing parts of the page from the manager's current values. While refresh
 * sets the radio buttons and check boxes their signals are blocked, so showing a value does not
 * count as a user's choice. Handlers and refresh test the manager pointer before using it.
 */
#include "UI/Shell/UpdateSettingsView.h"

#include "Diagnostics/BundleInfo.h"
#include "UI/Helpers/LinkLabel.h"
#include "UI/Shell/UpdateManager.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Plain text keeps version strings, which come from outside the page, from being read as markup.
// The release notes link uses its own kind of label instead.
QLabel* updatesLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Help under a setting: soft, and wrapped to the page's width.
QLabel* secondary(QLabel* label) {
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// "5 minutes ago", "yesterday", ...
QString relativeDate(const QDateTime& date, const QDateTime& now) {
  // A date in the future gives a negative number of seconds and therefore reads "now", as does
  // anything under a minute.
  const qint64 seconds = date.secsTo(now);
  if (seconds < 60) return QStringLiteral("now");
  auto unit = [](qint64 n, const char* one) {
    // Adds an "s" unless the count is 1: "1 minute ago", "2 minutes ago".
    return QStringLiteral("%1 %2%3 ago").arg(n).arg(QString::fromLatin1(one)).arg(n == 1 ? QString() : QStringLiteral("s"));
  };
  // Divisions drop the remainder, so 3599 seconds read "59 minutes ago" and 3600 read "1 hour
  // ago".
  if (seconds < 3600) return unit(seconds / 60, "minute");
  if (seconds < 86400) return unit(seconds / 3600, "hour");
  // Days are spans of 24 hours, not calendar days: a check 20 hours ago reads "20 hours ago" even
  // if it was on the previous date, and one 30 hours ago reads "yesterday".
  const qint64 days = seconds / 86400;
  if (days == 1) return QStringLiteral("yesterday");
  if (days < 7) return unit(days, "day");
  // Weeks are cut down too: 13 days read "1 week ago" and 29 days "4 weeks ago".
  if (days < 30) return unit(days / 7, "week");
  // Months count as 30 days and years as 365, so 364 days read "12 months ago" and 365 days "1
  // year ago".
  if (days < 365) return unit(days / 30, "month");
  return unit(days / 365, "year");
}

}  // namespace

// Falls back to "Unknown" when the bundle carries no version, so the line is never left blank for
// lack of one; buildText does the same.
QString UpdateSettingsView::versionText() {
  const auto bundle = BundleInfo::main();
  return bundle.version.value_or(QStringLiteral("Unknown"));
}

QString UpdateSettingsView::buildText() {
  const auto bundle = BundleInfo::main();
  return bundle.buildNumber.value_or(QStringLiteral("Unknown"));
}

UpdateSettingsView::UpdateSettingsView(UpdateManager& manager, QWidget* parent) : QWidget(parent), manager_(&manager) {
  setObjectName(QStringLiteral("updateSettings"));
  setWindowTitle(QStringLiteral("Updates"));
  auto* layout = new QVBoxLayout(this);

  auto* current = new QGroupBox(QStringLiteral("Current Version"), this);
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->addWidget(updatesLabel(QStringLiteral("Version: ") + versionText(), current));
  currentLayout->addWidget(updatesLabel(QStringLiteral("Build: ") + buildText(), current));
  layout->addWidget(current);

  auto* channel = new QGroupBox(QStringLiteral("Update Channel"), this);
  auto* channelLayout = new QVBoxLayout(channel);
  auto* picker = new QHBoxLayout;
  picker->addWidget(updatesLabel(QStringLiteral("Channel"), channel));
  // Both buttons have the same parent, which makes Qt treat them as mutually exclusive without a
  // button group.
  stable_ = new QRadioButton(QStringLiteral("Stable"), channel);
  beta_ = new QRadioButton(QStringLiteral("Beta"), channel);
  picker->addWidget(stable_);
  picker->addWidget(beta_);
  picker->addStretch();
  channelLayout->addLayout(picker);
  // Created empty, like the other labels whose text depends on the manager; refresh fills them in.
  channelLine_ = secondary(updatesLabel(QString(), channel));
  channelLayout->addWidget(channelLine_);
  channelLayout->addWidget(
      secondary(updatesLabel(QStringLiteral("Beta channel includes pre-release versions alongside stable releases."), channel)));
  layout->addWidget(channel);
  // Switching channel toggles both buttons, one off and one on. Acting on the "on" side alone
  // gives one setChannel call per switch.
  connect(stable_, &QRadioButton::toggled, this, [this](bool on) {
    if (on && manager_) manager_->setChannel(UpdateChannel::stable);
  });
  connect(beta_, &QRadioButton::toggled, this, [this](bool on) {
    if (on && manager_) manager_->setChannel(UpdateChannel::beta);
  });

  auto* updates = new QGroupBox(QStringLiteral("Updates"), this);
  auto* updatesColumn = new QVBoxLayout(updates);
  auto* updatesLayout = new QHBoxLayout;
  check_ = new QPushButton(updates);
  updatesLayout->addWidget(check_);
  updatesLayout->addStretch();
  lastChecked_ = secondary(updatesLabel(QString(), updates));
  updatesLayout->addWidget(lastChecked_);
  updatesColumn->addLayout(updatesLayout);
  unavailable_ = secondary(updatesLabel(kNoFeedText, updates));
  unavailable_->setWordWrap(true);
  updatesColumn->addWidget(unavailable_);
  layout->addWidget(updates);
  connect(check_, &QPushButton::clicked, this, [this] {
    if (manager_) manager_->checkForUpdates();
  });

  auto* automatic = new QGroupBox(QStringLiteral("Automatic Updates"), this);
  auto* automaticLayout = new QVBoxLayout(automatic);
  automaticChecks_ = new QCheckBox(QStringLiteral("Automatically check for updates"), automatic);
  automaticDownloads_ = new QCheckBox(QStringLiteral("Automatically download updates"), automatic);
  automaticLayout->addWidget(automaticChecks_);
  automaticLayout->addWidget(automaticDownloads_);
  automaticHelp_ = secondary(updatesLabel(QString(), automatic));
  automaticHelp_->setWordWrap(true);
  automaticLayout->addWidget(automaticHelp_);
  layout->addWidget(automatic);
  // The manager has no change signal for the two automatic settings, so toggling one does not in
  // itself bring a refresh.
  connect(automaticChecks_, &QCheckBox::toggled, this, [this](bool on) {
    if (manager_) manager_->setAutomaticChecksEnabled(on);
  });
  connect(automaticDownloads_, &QCheckBox::toggled, this, [this](bool on) {
    if (manager_) manager_->setAutomaticDownloadsEnabled(on);
  });

  available_ = new QGroupBox(QStringLiteral("Available Update"), this);
  auto* availableLayout = new QVBoxLayout(available_);
  auto* row = new QHBoxLayout;
  auto* column = new QVBoxLayout;
  availableTitle_ = updatesLabel(QString(), available_);
  buildLine_ = secondary(updatesLabel(QString(), available_));
  column->addWidget(availableTitle_);
  column->addWidget(buildLine_);
  row->addLayout(column);
  row->addStretch();
  install_ = new QPushButton(QStringLiteral("Install Update"), available_);
  install_->setDefault(true);
  row->addWidget(install_);
  availableLayout->addLayout(row);
  releaseNotes_ = new LinkLabel({}, available_);
  availableLayout->addWidget(releaseNotes_);
  layout->addWidget(available_);
  layout->addStretch();
  // Installing goes through the same call as checking. That call clears the available update, so
  // this group hides until a check reports an update again.
  connect(install_, &QPushButton::clicked, this, [this] {
    if (manager_) manager_->checkForUpdates();
  });

  // The signals share one type, so a single loop connects them. Each leads to a full refresh,
  // which may therefore run several times for one check.
  for (auto signal : {&UpdateManager::canCheckForUpdatesChanged, &UpdateManager::lastUpdateCheckDateChanged,
                      &UpdateManager::availableUpdateChanged, &UpdateManager::isCheckingForUpdatesChanged,
                      &UpdateManager::channelChanged}) {
    connect(&manager, signal, this, &UpdateSettingsView::refresh);
  }
  // Comes last because refresh uses the widgets created above without testing them for null.
  refresh();
}

// Nothing updates the "ago" text as time passes, and the automatic settings may have changed
// unannounced, so both are read again on showing.
void UpdateSettingsView::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

// Can be called at any time after construction and as often as needed, since it just copies the
// manager's state into the widgets. Without a manager the page keeps what it last showed.
void UpdateSettingsView::refresh() {
  if (!manager_) return;
  const UpdateChannel channel = manager_->channel();
  {
    // Blocked so that these calls do not go back into setChannel. The checked button of an
    // exclusive pair cannot be unchecked directly: on a move from stable to beta the first call
    // has no effect, and the second checks beta and unchecks stable.
    const QSignalBlocker blockStable(stable_);
    const QSignalBlocker blockBeta(beta_);
    stable_->setChecked(channel == UpdateChannel::stable);
    beta_->setChecked(channel == UpdateChannel::beta);
  }
  channelLine_->setText(channel == UpdateChannel::stable ? QStringLiteral("Receive only stable releases")
                                                         : QStringLiteral("Receive stable and beta releases"));
  const bool checking = manager_->isCheckingForUpdates();
  check_->setText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check for Updates"));
  check_->setEnabled(manager_->canCheckForUpdates() && !checking);
  // Without a feed, say so beside the button instead of leaving it greyed out unexplained.
  const bool feed = manager_->canCheckForUpdates() || checking;
  // A running check counts as having a feed, so the notice does not appear if the updater reports
  // that it cannot start another check meanwhile.
  unavailable_->setVisible(!feed);
  check_->setToolTip(feed ? QString() : kNoFeedText);
  automaticHelp_->setText(feed ? QStringLiteral("When automatic downloads are enabled, updates install silently in the background.")
                               : QStringLiteral("Nothing is downloaded or installed here: new versions come with the system's packages."));
  // Switches that could change nothing would only pretend to: unavailable, with the reason.
  for (QCheckBox* automatic : {automaticChecks_, automaticDownloads_}) {
    automatic->setEnabled(feed);
    automatic->setToolTip(feed ? QString() : kNoFeedText);
  }
  const auto& last = manager_->lastUpdateCheckDate();
  lastChecked_->setVisible(last.has_value());
  // The difference is taken between instants, so it does not matter that the current time is in
  // UTC and the stored date perhaps is not.
  if (last) lastChecked_->setText(QStringLiteral("Last checked: ") + relativeDate(*last, QDateTime::currentDateTimeUtc()));
  {
    // The manager passes these two settings straight to the updater without comparing them first,
    // so unblocked signals would turn a mere refresh into writes.
    const QSignalBlocker blockChecks(automaticChecks_);
    const QSignalBlocker blockDownloads(automaticDownloads_);
    automaticChecks_->setChecked(manager_->automaticChecksEnabled());
    automaticDownloads_->setChecked(manager_->automaticDownloadsEnabled());
  }
  const auto& update = manager_->availableUpdate();
  available_->setVisible(update.has_value());
  if (update) {
    availableTitle_->setText(QStringLiteral("Version ") + update->displayVersion + QStringLiteral(" is available"));
    // The build line is shown when it adds something: version "210" with display version "2.1"
    // gives "Build 210", while two equal strings hide it.
    buildLine_->setVisible(update->version != update->displayVersion);
    buildLine_->setText(QStringLiteral("Build ") + update->version);
    // An update that is for information only is announced without a button to install it.
    install_->setVisible(!update->isInformationOnly);
    releaseNotes_->setVisible(update->releaseNotesURL.has_value());
    if (update->releaseNotesURL) {
      // Only the address goes into the link: encoded, so it cannot add markup.
      const QString href = QString::fromUtf8(update->releaseNotesURL->toEncoded()).toHtmlEscaped();
      releaseNotes_->setText(QStringLiteral("<a href=\"%1\">View Release Notes</a>").arg(href));
    }
  }
}

}  // namespace quorvel

#include "moc_UpdateSettingsView.cpp"
