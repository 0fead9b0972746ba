#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "CommonHelpers/SlicedWork.h"
#include "Model/ConfigurationGroupIndex.h"
#include "UI/Sidebar/SidebarDataSource.h"
#include "UI/Sidebar/SidebarRowViewModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The active configuration's items as sidebar rows, each with its row view model. A row's
// model is made anew when its item changes, so counts and members follow the item. Rows can
// be dragged to reorder them; the new order is written back to the configuration. The rows
// follow a change at once; their models are made kRowsPerSlice at a time, one slice per turn
// of the event loop, so thousands of rows never hold the main thread (a row without its
// model yet is not drawn), and none are made once the application is quitting. A small change
// inserts and removes only the rows it touches, so a write costs what it changes; a large one
// lays the rows out anew. The status clock asks only the rows a view shows.
class ChannelsOutlineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { ItemIdRole = Qt::UserRole + 1, RowModelRole };
  // The roles of a change of what rows say (a device's name, a group's members), which leaves
  // the rows' live state (their row models) as it was.
  static inline const QList<int> kTextRoles{Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};
  static constexpr qsizetype kRowsPerSlice = 500;
  static constexpr const char* kRowsMimeType = "application/x-quorvel-sidebar-rows";

  // `clock` runs the one status clock of all rows.
  explicit ChannelsOutlineModel(SidebarDataSource* source, QObject* parent = nullptr,
                                MainThreadClock& clock = MainThreadClock::system());

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  const CommunicationItem* itemAt(int row) const;
  // None while the row's model is still to be made.
  SidebarRowViewModel* rowModel(int row) const;
  // Whether row models are still to be made.
  bool isMakingRowModels() const { return rowMaking_.isRunning(); }
  int rowOf(const QUuid& itemID) const;
  // The group relations of the rows' configuration, for painting rows; found when first asked
  // after a change, so a burst of writes between two paints finds them once.
  const ConfigurationGroupIndex& groupIndex() const;
  // A change of more rows than this resets the model instead of inserting and removing.
  static constexpr qsizetype kMostRowsSpliced = 64;

  // The rows a view shows now (first > last: none): only their rows are asked for their state
  // at each status tick, and a row coming into view is asked at once. Until a view says, every
  // row is asked.
  void setShownRows(int first, int last);

 private:
  // What the row's tooltip says under the name: why the channel is not running, or its subtitle.
  QString toolTipDetail(int row, const CommunicationItem& item) const;
  void sync();
  // Replaces rows [first, first + removed) with next's rows [first, first + inserted).
  void spliceRows(const QList<CommunicationItem>& next, qsizetype first, qsizetype removed, qsizetype inserted);
  void resetRows(const QList<CommunicationItem>& next);
  // Where the id is first listed, or -1.
  int findRow(const QUuid& itemID) const;
  void setItems(QList<CommunicationItem> items);
  void tickShownRows();
  // One slice of the row models still to be made; whether any are left.
  bool makeRowModels();
  std::shared_ptr<SidebarRowViewModel> makeRowModel(const CommunicationItem& item);

  QPointer<SidebarDataSource> source_;
  QList<CommunicationItem> items_;
  QHash<QUuid, int> rows_;  // first row of each item ID
  mutable std::optional<ConfigurationGroupIndex> groupIndex_;
  QHash<QUuid, std::shared_ptr<SidebarRowViewModel>> rowModels_;
  // Models replaced by an edit live until their successors are made, so a successor is never
  // taken for the model it replaces.
  std::vector<std::shared_ptr<SidebarRowViewModel>> retiredRowModels_;
  // The one clock of every row's status polling.
  ClockTimer statusClock_;
  // The items a view shows; none told yet means all.
  std::optional<QSet<QUuid>> shownIDs_;
  // Rows whose model is still to be made, and the next of them.
  QList<int> pendingRows_;
  qsizetype nextPendingRow_ = 0;
  SlicedWork rowMaking_;
};

}  // namespace quorvel
