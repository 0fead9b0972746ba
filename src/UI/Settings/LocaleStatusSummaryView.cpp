/*
 * Shows the reserved locales as a count and, when opened, as rows, and polls for them while the
 * widget is shown. Showing it calls startRefreshing(), which polls at once; poll() asks the
 * source, received() sorts and stores the answer and starts the timer for the next poll. Hiding it
 * ends this loop. generation_ ties an answer to the run that asked for it, so one that arrives
 * after a stop or a restart is ignored.
 */
#include "UI/Settings/LocaleStatusSummaryView.h"

#include "UI/Helpers/StatusColors.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Settings/LocaleStatusView.h"
#include "UI/Settings/SettingsControls.h"

#include <QCollator>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

LocaleStatusSummaryView::LocaleStatusSummaryView(DataController& dataController, LocaleStatusSource source,
                                                 QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
  setObjectName(QStringLiteral("localeStatusSummary"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  disclosure_ = new QToolButton;
  disclosure_->setText(tr("Configured Languages"));
  disclosure_->setCheckable(true);
  disclosure_->setChecked(false);
  disclosure_->setAutoRaise(true);
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setArrowType(Qt::RightArrow);
  header->addWidget(disclosure_);
  header->addStretch(1);
  countIcon_ = new QLabel;
  header->addWidget(countIcon_);
  count_ = SettingsControls::plainLabel();
  count_->setObjectName(QStringLiteral("reservationCount"));
  header->addWidget(count_);
  layout->addLayout(header);
  content_ = new QWidget;
  auto* rows = new QVBoxLayout(content_);
  rows->setContentsMargins(0, 4, 0, 0);
  // Starts hidden to match the unchecked disclosure button; from then on the toggled handler keeps
  // the two in step.
  content_->hide();
  layout->addWidget(content_);

  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &LocaleStatusSummaryView::poll);
  connect(disclosure_, &QToolButton::toggled, this, [this](bool open) {
    disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(open);
  });
  // Any change of the engine value, its option included, restarts the polling.
  connect(&dataController, &DataController::speechEngineChanged, this, [this] {
    // A hidden view needs no restart here, because showEvent() starts a new run anyway.
    if (polling_) startRefreshing();
  });
  // Draws the empty state, "0 / 0" with the check mark, since nothing is read before the first
  // show.
  render();
}

std::chrono::milliseconds LocaleStatusSummaryView::interval(const std::vector<LocaleAssetStatus>& statuses) {
  // One busy locale is enough for the short wait. A reserved, unsupported locale gives 2000 ms;
  // the same locale unreserved and not installing gives 10000 ms, as does an empty list.
  const bool busy = std::any_of(statuses.begin(), statuses.end(), [](const LocaleAssetStatus& s) {
    return s.isInstalling || (s.isReserved && s.assetStatus == LocaleAssetStatus::AssetStatus::unsupported);
  });
  return busy ? kBusyInterval : kQuietInterval;
}

bool LocaleStatusSummaryView::hasIssues(const std::vector<LocaleAssetStatus>& statuses) {
  return std::any_of(statuses.begin(), statuses.end(), [](const LocaleAssetStatus& s) {
    return s.isReserved && s.assetStatus == LocaleAssetStatus::AssetStatus::unsupported;
  });
}

QList<LocaleStatusView*> LocaleStatusSummaryView::rows() const {
  // Searches direct children only, so widgets nested inside a row are not considered.
  return content_->findChildren<LocaleStatusView*>(QString(), Qt::FindDirectChildrenOnly);
}

void LocaleStatusSummaryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startRefreshing();
}

void LocaleStatusSummaryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopRefreshing();
}

// Reads the maximum once per run, not on each poll. stopRefreshing() comes first to raise the
// generation and cancel a waiting timer, so a restart leaves a single loop. The render() here is
// needed because received() redraws only when the statuses differ, and a changed maximum alone
// would not show.
void LocaleStatusSummaryView::startRefreshing() {
  maxReservations_ = source_.maximumReservedLocales ? source_.maximumReservedLocales() : 0;
  stopRefreshing();
  polling_ = true;
  render();
  poll();
}

void LocaleStatusSummaryView::stopRefreshing() {
  // A poll still under way finds a newer generation and is dropped.
  ++generation_;
  polling_ = false;
  timer_.stop();
}

void LocaleStatusSummaryView::poll() {
  if (!polling_) return;
  // Taken before the request. If this is 1 and the view is then hidden, generation_ becomes 2 and
  // the late answer no longer matches.
  const std::uint64_t generation = generation_;
  if (!source_.reservedLocaleStatuses) {
    received({}, generation);
    return;
  }
  auto* watcher = new QFutureWatcher<std::vector<LocaleAssetStatus>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    std::vector<LocaleAssetStatus> statuses;
    // A future can finish without a result, for example when cancelled; that counts as no locales,
    // as result() needs one to return.
    if (watcher->future().resultCount() > 0) statuses = watcher->future().result();
    watcher->deleteLater();
    received(std::move(statuses), generation);
  });
  // Set after connecting, so that a future which has already finished is still noticed.
  watcher->setFuture(source_.reservedLocaleStatuses());
}

void LocaleStatusSummaryView::received(std::vector<LocaleAssetStatus> statuses, std::uint64_t generation) {
  if (generation != generation_ || !polling_) return;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Sorted by displayed name, ignoring case, before the comparison below. The same locales in
  // another system order then usually count as unchanged and the rows stay; locales with equal
  // names keep the order they came in.
  std::stable_sort(statuses.begin(), statuses.end(), [&collator](const LocaleAssetStatus& a, const LocaleAssetStatus& b) {
    return collator.compare(FormStyle::localeDisplayName(a.locale), FormStyle::localeDisplayName(b.locale)) < 0;
  });
  const bool changed = statuses != statuses_;
  statuses_ = std::move(statuses);
  if (changed) render();
  // The single-shot timer starts only after an answer, so a slow source delays the next poll
  // instead of letting requests pile up within a run.
  timer_.start(interval(statuses_));
}

void LocaleStatusSummaryView::render() {
  const bool issues = hasIssues(statuses_);
  count_->setText(tr("%1 / %2").arg(statuses_.size()).arg(maxReservations_));
  const QColor color = StatusColors::color(issues ? Tone::warning : Tone::secondary, palette());
  StatusColors::apply(count_, issues ? Tone::warning : Tone::secondary);
  const QString symbol = issues ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle");
  countIcon_->setProperty("symbol", symbol);
  if (SymbolSet::contains(symbol)) countIcon_->setPixmap(SymbolSet::icon(symbol, color, 14).pixmap(14, 14));

  // The rows are rebuilt whole. Deleting a widget also takes it out of its layout, so the new rows
  // start from an empty one.
  for (auto* row : rows()) delete row;
  for (const auto& status : statuses_) content_->layout()->addWidget(new LocaleStatusView(status));
}

}  // namespace quorvel

#include "moc_LocaleStatusSummaryView.cpp"
