/*
 * Shows the activity log as a live table under a toolbar for pausing, clearing, filtering and
 * searching. The log's signals, the category menu and the search box all lead to reload(), which
 * hands the filtered entries to the model and then updates the button and subtitle. Only a change
 * of the entries goes on to followNewest(), which scrolls to a newly recorded entry. The window
 * never edits the entries itself: its buttons call the log and the display follows from the
 * signals.
 */
#include "UI/Settings/ActivityLogWindow.h"

#include "Control/ActivityLog.h"
#include "UI/Helpers/ToolbarTabStops.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

ActivityLogWindow::ActivityLogWindow(ActivityLog& log, QWidget* parent)
    : QMainWindow(parent), log_(log), selected_(kAllActivityCategories.begin(), kAllActivityCategories.end()) {
  setWindowTitle(QStringLiteral("Activity Log"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kIdealWidth, kIdealHeight);

  auto* toolbar = addToolBar(QStringLiteral("Activity Log"));
  toolbar->setObjectName(QStringLiteral("activity-log-toolbar"));
  toolbar->setMovable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  subtitle_ = new QLabel;
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setContentsMargins(6, 0, 12, 0);
  toolbar->addWidget(subtitle_);

  pauseResume_ = toolbar->addAction(QString());
  pauseResume_->setObjectName(QStringLiteral("pause-resume"));
  // One action serves both directions, decided by the log's state at the click. Its text and icon
  // change only when the log's signal brings reload() round.
  connect(pauseResume_, &QAction::triggered, this, [this] {
    if (log_.isPaused()) {
      log_.resume();
    } else {
      log_.pause();
    }
  });

  clear_ = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogDiscardButton), tr("Clear"));
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setToolTip(tr("Clear log"));
  connect(clear_, &QAction::triggered, this, [this] { log_.clear(); });

  filter_ = new QToolButton;
  filter_->setObjectName(QStringLiteral("filter"));
  filter_->setText(tr("Filter"));
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  filter_->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  filter_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(filter_);
  for (const auto category : kAllActivityCategories) {
    QAction* action = menu->addAction(rawValue(category));
    action->setCheckable(true);
    // Checked before the signal is connected: toggling would otherwise call reload() while the
    // search box and the model do not exist yet.
    action->setChecked(true);
    connect(action, &QAction::toggled, this, [this, category](bool on) { toggleCategory(category, on); });
    filterActions_.append(action);
  }
  filter_->setMenu(menu);
  toolbar->addWidget(filter_);

  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  search_ = new QLineEdit;
  search_->setPlaceholderText(tr("Search"));
  search_->setAccessibleName(tr("Search"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(220);
  toolbar->addWidget(search_);
  giveToolbarButtonsTabStops(toolbar);
  connect(search_, &QLineEdit::textChanged, this, &ActivityLogWindow::reload);

  model_ = new ActivityLogModel(this);
  list_ = new QTableView;
  list_->setModel(model_);
  list_->setAccessibleName(tr("Activity Log"));
  list_->setShowGrid(false);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab moves on to the next control; arrows move within the log.
  list_->setTabKeyNavigation(false);
  list_->setWordWrap(false);
  list_->setTextElideMode(Qt::ElideRight);
  list_->horizontalHeader()->hide();
  list_->verticalHeader()->hide();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A 10-point font becomes 8.5, while an 8-point one would become 6.8 and is held at 7. A font
  // sized in pixels reports -1 and also gets 7.
  font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
  list_->setFont(font);
  const int rowHeight = QFontMetrics(font).height() + 4;
  // One fixed height for all rows spares the view from measuring each of them as the log grows.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(rowHeight);
  auto* header = list_->horizontalHeader();
  header->setSectionResizeMode(ActivityLogModel::time, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(ActivityLogModel::direction, QHeaderView::Fixed);
  header->setSectionResizeMode(ActivityLogModel::category, QHeaderView::Fixed);
  // The summary takes whatever width the other three columns leave, and longer text is elided.
  header->setSectionResizeMode(ActivityLogModel::summary, QHeaderView::Stretch);
  header->resizeSection(ActivityLogModel::direction, 16 + 8);
  header->resizeSection(ActivityLogModel::category, 50 + 8);
  setCentralWidget(list_);

  // The order matters: followNewest() looks the newest entry up in the model, which holds it only
  // after reload().
  connect(&log_, &ActivityLog::entriesChanged, this, [this] {
    reload();
    followNewest();
  });
  connect(&log_, &ActivityLog::isPausedChanged, this, &ActivityLogWindow::reload);
  connect(&log_, &ActivityLog::pausedSnapshotChanged, this, &ActivityLogWindow::reload);

  // Opening does not scroll: only entries recorded from now on are followed.
  if (!log_.entries().isEmpty()) lastLiveID_ = log_.entries().last().id;
  reload();
}

QAction* ActivityLogWindow::filterAction(ActivityLogEntry::Category category) const {
  // Uses the category's numeric value as a position, so the enum's values must match the order of
  // kAllActivityCategories, in which the actions were added. A value outside the list gives a null
  // pointer.
  return filterActions_.value(static_cast<int>(category));
}

QString ActivityLogWindow::subtitle() const {
  if (log_.isPaused()) return QStringLiteral("Paused");
  // Counts the rows shown after filtering, not all recorded entries.
  const auto count = model_->rowCount();
  if (count == 0) return QStringLiteral("No events");
  if (count == 1) return QStringLiteral("1 event");
  return QString::number(count) + QStringLiteral(" events");
}

void ActivityLogWindow::toggleCategory(ActivityLogEntry::Category category, bool on) {
  if (on) {
    selected_.insert(category);
  } else {
    selected_.erase(category);
  }
  reload();
}

void ActivityLogWindow::reload() {
  std::optional<std::set<ActivityLogEntry::Category>> categories;
  // With every category selected no set is passed at all; with none selected an empty set is
  // passed, which is not the same.
  if (selected_.size() != kAllActivityCategories.size()) categories = selected_;
  model_->setEntries(log_.filteredEntries(categories, std::nullopt, search_->text()));
  // Must follow setEntries(), because the subtitle takes its count from the model.
  refreshChrome();
}

void ActivityLogWindow::refreshChrome() {
  const bool paused = log_.isPaused();
  pauseResume_->setText(paused ? tr("Start") : tr("Pause"));
  pauseResume_->setToolTip(pauseResume_->text());
  pauseResume_->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
  subtitle_->setText(subtitle());
}

// Scrolls only when the last recorded entry differs from the one seen before, so a change that
// leaves it in place does not move the view.
void ActivityLogWindow::followNewest() {
  const auto& live = log_.entries();
  const QUuid last = live.isEmpty() ? QUuid() : live.last().id;
  if (last == lastLiveID_) return;
  // Remembered before the checks below, so an entry that arrives while paused or filtered out is
  // not scrolled to later on its own account.
  lastLiveID_ = last;
  // The id is null once the log is empty, as after clearing, and there is nothing to scroll to.
  if (log_.isPaused() || last.isNull()) return;
  const int row = model_->rowOf(last);
  // The category filter or the search text can hide the newest entry; the view then stays where it
  // is.
  if (row < 0) return;
  list_->doItemsLayout();  // the new rows must count in the scroll range before scrolling
  list_->scrollTo(model_->index(row, ActivityLogModel::summary), QAbstractItemView::PositionAtBottom);
}

}  // namespace quorvel

#include "moc_ActivityLogWindow.cpp"
