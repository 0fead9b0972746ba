#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "CommonHelpers/SlicedWork.h"
#include "Model/ConfigurationGroupIndex.h"
#include "UI/Sidebar/SidebarDataSource.h"
#include "UI/Sidebar/SidebarRowViewModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <memory>

namespace quorvel {

// The active configuration's items as sidebar rows, each with its row view model. A row's
// model is made anew when its item changes, so counts and members follow the item. Rows can
// be dragged to reorder them; the new order is written back to the configuration. The rows
// follow a change at once; their models are made kRowsPerSlice at a time, one slice per turn
// of the event loop, so thousands of rows never hold the main thread (a row without its
// model yet is not drawn), and none are made once the application is quitting.
class ChannelsOutlineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { ItemIdRole = Qt::UserRole + 1, RowModelRole };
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
  // The group relations of the rows' configuration, for painting rows.
  const ConfigurationGroupIndex& groupIndex() const { return groupIndex_; }

 private:
  // What the row's tooltip says under the name: why the channel is not running, or its subtitle.
  QString toolTipDetail(int row, const CommunicationItem& item) const;
  void sync();
  void setItems(QList<CommunicationItem> items);
  // One slice of the row models still to be made; whether any are left.
  bool makeRowModels();
  std::shared_ptr<SidebarRowViewModel> makeRowModel(const CommunicationItem& item);

  QPointer<SidebarDataSource> source_;
  QList<CommunicationItem> items_;
  QHash<QUuid, int> rows_;  // first row of each item ID
  ConfigurationGroupIndex groupIndex_;
  QHash<QUuid, std::shared_ptr<SidebarRowViewModel>> rowModels_;
  // The one clock of every row's status polling.
  ClockTimer statusClock_;
  // Rows whose model is still to be made, and the next of them.
  QList<int> pendingRows_;
  qsizetype nextPendingRow_ = 0;
  SlicedWork rowMaking_;
};

}  // namespace quorvel
