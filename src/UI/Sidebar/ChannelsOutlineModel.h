#pragma once

#include "Model/ConfigurationGroupIndex.h"
#include "UI/Sidebar/SidebarDataSource.h"
#include "UI/Sidebar/SidebarRowViewModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace quorvel {

// The active configuration's items as sidebar rows, each with its row view model. A row's
// model is made anew when its item changes, so counts and members follow the item. Rows can
// be dragged to reorder them; the new order is written back to the configuration.
class ChannelsOutlineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { ItemIdRole = Qt::UserRole + 1, RowModelRole };
  static constexpr const char* kRowsMimeType = "application/x-quorvel-sidebar-rows";

  explicit ChannelsOutlineModel(SidebarDataSource* source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  const CommunicationItem* itemAt(int row) const;
  SidebarRowViewModel* rowModel(int row) const;
  int rowOf(const QUuid& itemID) const;
  // The group relations of the rows' configuration, for painting rows.
  const ConfigurationGroupIndex& groupIndex() const { return groupIndex_; }

 private:
  void sync();
  void setItems(QList<CommunicationItem> items);

  QPointer<SidebarDataSource> source_;
  QList<CommunicationItem> items_;
  QHash<QUuid, int> rows_;  // first row of each item ID
  ConfigurationGroupIndex groupIndex_;
  QHash<QUuid, std::shared_ptr<SidebarRowViewModel>> rowModels_;
  // The one clock of every row's status polling.
  QTimer statusClock_;
};

}  // namespace quorvel
