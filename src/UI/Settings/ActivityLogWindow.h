#pragma once

#include "Control/ActivityLogEntry.h"
#include "UI/Settings/ActivityLogModel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QToolButton>

#include <set>

namespace quorvel {

class ActivityLog;

// The "Activity Log" window: the control traffic the application records, live, with pause,
// clear, a category filter and a search over the summaries. Follows new entries while it runs
// and the newest entry is shown. Category selection and search last as long as the window.
class ActivityLogWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 500;
  static constexpr int kMinimumHeight = 300;
  static constexpr int kIdealWidth = 700;
  static constexpr int kIdealHeight = 500;

  explicit ActivityLogWindow(ActivityLog& log, QWidget* parent = nullptr);

  // "Paused", "No events", "1 event" or "<n> events".
  QString subtitle() const;
  QLabel* subtitleLabel() const { return subtitle_; }
  QLineEdit* searchField() const { return search_; }
  QAction* pauseResumeAction() const { return pauseResume_; }
  QAction* clearAction() const { return clear_; }
  QToolButton* filterButton() const { return filter_; }
  QAction* filterAction(ActivityLogEntry::Category category) const;
  QTableView* listView() const { return list_; }
  const ActivityLogModel& model() const { return *model_; }
  const std::set<ActivityLogEntry::Category>& selectedCategories() const { return selected_; }

 private:
  void reload();
  void refreshChrome();
  void followNewest();
  void toggleCategory(ActivityLogEntry::Category category, bool on);

  ActivityLog& log_;
  std::set<ActivityLogEntry::Category> selected_;
  ActivityLogModel* model_;
  QTableView* list_;
  QLabel* subtitle_;
  QLineEdit* search_;
  QAction* pauseResume_;
  QAction* clear_;
  QToolButton* filter_;
  QList<QAction*> filterActions_;
  QUuid lastLiveID_;
};

}  // namespace quorvel
