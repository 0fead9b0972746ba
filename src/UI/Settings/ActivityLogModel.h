#pragma once

#include "Control/ActivityLogEntry.h"

#include <QAbstractTableModel>
#include <QList>

namespace quorvel {

// The shown lines of the activity log: time, direction glyph, category and summary. A new
// list that only drops lines at the top and adds lines at the bottom is applied as such, so
// the view keeps its place while the log grows. Main thread only.
class ActivityLogModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { time = 0, direction = 1, category = 2, summary = 3, columnCount_ = 4 };

  explicit ActivityLogModel(QObject* parent = nullptr);

  void setEntries(QList<ActivityLogEntry> entries);
  const QList<ActivityLogEntry>& entries() const { return entries_; }
  // The row of the entry with this id, or -1.
  int rowOf(const QUuid& id) const;

  // "HH:mm:ss.SSS" in the local time zone.
  static QString timeText(const QDateTime& timestamp);
  static QColor directionColor(ActivityLogEntry::Direction direction);
  static QColor categoryColor(ActivityLogEntry::Category category);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<ActivityLogEntry> entries_;
};

}  // namespace quorvel
