/*
 * Presents log entries as a four-column table and turns each new list into the smallest change it
 * can recognise. setEntries() compares the new list with the shown one and either removes rows at
 * the top and appends at the bottom, or resets the model. data() then formats texts and colours on
 * request, so nothing but the entries is stored.
 */
#include "UI/Settings/ActivityLogModel.h"

#include "UI/Helpers/StatusColors.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace quorvel {

ActivityLogModel::ActivityLogModel(QObject* parent) : QAbstractTableModel(parent) {}

// Searches from the bottom, where the newest entries are, so finding the latest one takes a single
// step.
int ActivityLogModel::rowOf(const QUuid& id) const {
  for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
    if (entries_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void ActivityLogModel::setEntries(QList<ActivityLogEntry> entries) {
  // How many lines went at the top: the new first line's place in the old list.
  qsizetype dropped = entries_.size();
  // An empty new list keeps dropped at the full old size, so all rows are removed as a block.
  // Otherwise -1 means the new first entry was not shown before, which leads to a reset.
  if (!entries.isEmpty()) {
    dropped = -1;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
      if (entries_[i].id == entries.first().id) {
        dropped = i;
        break;
      }
    }
  }
  bool incremental = dropped >= 0;
  // Old A B C and new B C D give dropped 1 and kept 2: B and C are compared, row 0 is removed and
  // D is inserted as row 2.
  const qsizetype kept = incremental ? entries_.size() - dropped : 0;
  // Entries missing at the end, as when a filter narrows the list, cannot be expressed as a drop
  // at the top.
  if (incremental && kept > entries.size()) incremental = false;
  for (qsizetype i = 0; incremental && i < kept; ++i) {
    // Whole entries are compared, not just ids, so a changed entry or one missing from the middle
    // also causes a reset.
    if (!(entries_[dropped + i] == entries[i])) incremental = false;
  }
  if (!incremental) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
    return;
  }
  // Removal comes first because the insert position below counts rows after it: kept is then the
  // current row count.
  if (dropped > 0) {
    beginRemoveRows({}, 0, static_cast<int>(dropped - 1));
    entries_.remove(0, dropped);
    endRemoveRows();
  }
  if (entries.size() > kept) {
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(entries.size() - 1));
    for (qsizetype i = kept; i < entries.size(); ++i) entries_.append(entries[i]);
    endInsertRows();
  }
}

QString ActivityLogModel::timeText(const QDateTime& timestamp) {
  return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// These are base colours; data() passes them through StatusColors::legible() to suit the table's
// background.
QColor ActivityLogModel::directionColor(ActivityLogEntry::Direction direction) {
  switch (direction) {
    case ActivityLogEntry::Direction::send: return QColor(0x00, 0x7a, 0xff);
    case ActivityLogEntry::Direction::receive: return QColor(0x28, 0xa7, 0x45);
    case ActivityLogEntry::Direction::internal: return QColor(0xff, 0x95, 0x00);
  }
  return {};
}

QColor ActivityLogModel::categoryColor(ActivityLogEntry::Category category) {
  switch (category) {
    case ActivityLogEntry::Category::osc: return QColor(0xaf, 0x52, 0xde);
    case ActivityLogEntry::Category::midi: return QColor(0x32, 0xad, 0xe6);
    case ActivityLogEntry::Category::automation: return QColor(0x58, 0x56, 0xd6);
    case ActivityLogEntry::Category::system: return QColor(0xff, 0x95, 0x00);
  }
  return {};
}

int ActivityLogModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int ActivityLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const auto& entry = entries_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case time: return timeText(entry.timestamp);
        case direction: return rawValue(entry.direction);
        case category: return rawValue(entry.category);
        case summary: return entry.summary;
      }
      break;
    case Qt::ToolTipRole:
      if (index.column() == summary) return entry.summary;
      break;
    case Qt::ForegroundRole:
      switch (index.column()) {
        // The palette is read at each call, so a repaint after an appearance change picks up new
        // colours. The summary has no case and keeps the view's own text colour.
        case time: return StatusColors::color(Tone::secondary, QGuiApplication::palette(), QPalette::Base);
        case direction: return StatusColors::legible(directionColor(entry.direction), QGuiApplication::palette(), QPalette::Base);
        case category: return StatusColors::legible(categoryColor(entry.category), QGuiApplication::palette(), QPalette::Base);
      }
      break;
    case Qt::TextAlignmentRole:
      if (index.column() == direction) return int(Qt::AlignCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

}  // namespace quorvel

#include "moc_ActivityLogModel.cpp"
