#include "UI/Sidebar/ChannelsOutlineModel.h"

#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace quorvel {

ChannelsOutlineModel::ChannelsOutlineModel(SidebarDataSource* source, QObject* parent, MainThreadClock& clock)
    : QAbstractListModel(parent),
      source_(source),
      groupIndex_(source->configuration()),
      statusClock_(
          [this] {
            const auto rows = rowModels_;  // a shared copy, safe from a sync a pass may cause
            for (const auto& row : rows) row->tick();
          },
          clock),
      rowMaking_([this] { return makeRowModels(); }, [this] { return source_ && source_->quitRequested(); }, {}) {
  statusClock_.setInterval(SidebarRowViewModel::kStatusInterval);
  statusClock_.start();
  connect(source, &SidebarDataSource::configurationChanged, this, &ChannelsOutlineModel::sync);
  // One follower of the counts for all rows, not three connections per row.
  SidebarRowViewModel::followCounts(&source->entryService(), this, [this] {
    const auto rows = rowModels_;  // a shared copy, safe from a sync a recount may cause
    for (const auto& row : rows) row->recount();
  });
  connect(source, &SidebarDataSource::inputDevicesChanged, this, [this] {
    if (!items_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(items_.size() - 1)));
  });
  sync();
}

void ChannelsOutlineModel::sync() {
  const QList<CommunicationItem> next = source_->configuration().channels();
  // An unchanged item keeps its row model; a changed or new one gets a new model, made a
  // slice at a time after the rows themselves are in place.
  QHash<QUuid, std::shared_ptr<SidebarRowViewModel>> models;
  QList<int> pending;
  for (qsizetype i = 0; i < next.size(); ++i) {
    const CommunicationItem& item = next[i];
    auto existing = rowModels_.value(item.id());
    if (existing && existing->item() == item) {
      models.insert(item.id(), existing);
    } else {
      pending.append(static_cast<int>(i));
    }
  }
  bool sameIds = next.size() == items_.size();
  for (qsizetype i = 0; sameIds && i < next.size(); ++i) sameIds = next[i].id() == items_[i].id();
  groupIndex_ = ConfigurationGroupIndex(source_->configuration());
  rowMaking_.cancel();
  pendingRows_ = std::move(pending);
  nextPendingRow_ = 0;
  if (sameIds) {
    setItems(next);
    rowModels_ = models;
    if (!items_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(items_.size() - 1)));
  } else {
    beginResetModel();
    setItems(next);
    rowModels_ = models;
    endResetModel();
  }
  // The first slice now, so a configuration of ordinary size is whole at once.
  if (makeRowModels()) rowMaking_.start();
}

bool ChannelsOutlineModel::makeRowModels() {
  const qsizetype end = std::min(nextPendingRow_ + kRowsPerSlice, pendingRows_.size());
  int first = -1;
  int last = -1;
  for (; nextPendingRow_ < end; ++nextPendingRow_) {
    const int row = pendingRows_[nextPendingRow_];
    // Read through a const list: the items are shared with the source.
    const CommunicationItem& item = std::as_const(items_)[row];
    // An id listed twice shares the model of its first row.
    if (rowModels_.contains(item.id())) continue;
    rowModels_.insert(item.id(), makeRowModel(item));
    first = first < 0 ? row : std::min(first, row);
    last = std::max(last, row);
  }
  if (last >= 0) emit dataChanged(index(first), index(last));
  return nextPendingRow_ < pendingRows_.size();
}

std::shared_ptr<SidebarRowViewModel> ChannelsOutlineModel::makeRowModel(const CommunicationItem& item) {
  auto model = std::make_shared<SidebarRowViewModel>(item, &source_->entryService(), nullptr,
                                                     SidebarRowViewModel::Counts::recountedByOwner);
  SidebarRowViewModel* raw = model.get();
  connect(raw, &SidebarRowViewModel::changed, this, [this, raw] {
    const int row = rowOf(raw->item().id());
    if (row >= 0 && rowModel(row) == raw) emit dataChanged(index(row), index(row));
  });
  model->startStatusUpdates(source_, SidebarRowViewModel::Ticks::byOwner);
  return model;
}

void ChannelsOutlineModel::setItems(QList<CommunicationItem> items) {
  items_ = std::move(items);
  rows_.clear();
  for (int i = 0; i < items_.size(); ++i) {
    // Read through a const list: the items are shared with the source, and a write access
    // would copy all of them.
    const CommunicationItem& item = std::as_const(items_)[i];
    if (!rows_.contains(item.id())) rows_.insert(item.id(), i);
  }
}

int ChannelsOutlineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

const CommunicationItem* ChannelsOutlineModel::itemAt(int row) const {
  return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

SidebarRowViewModel* ChannelsOutlineModel::rowModel(int row) const {
  const CommunicationItem* item = itemAt(row);
  return item ? rowModels_.value(item->id()).get() : nullptr;
}

int ChannelsOutlineModel::rowOf(const QUuid& itemID) const { return rows_.value(itemID, -1); }

QString ChannelsOutlineModel::toolTipDetail(int row, const CommunicationItem& item) const {
  if (const auto* rowModel = this->rowModel(row); rowModel && item.channel()) {
    if (rowModel->speechCondition()) return rowModel->speechCondition()->message;
    // A network channel that cannot connect says why.
    if (std::holds_alternative<NetworkChannelSource>(item.channel()->source) &&
        !rowModel->networkState().message.isEmpty()) {
      return rowModel->networkState().message;
    }
  }
  return SidebarItemRules::subtitle(item, groupIndex_, source_->inputDevices());
}

QVariant ChannelsOutlineModel::data(const QModelIndex& index, int role) const {
  const CommunicationItem* item = itemAt(index.row());
  if (!index.isValid() || !item) return {};
  switch (role) {
    case Qt::DisplayRole: return SidebarItemRules::title(*item);
    case Qt::ToolTipRole:
      // The whole name first (the row may show it cut), then what the row says about it.
      return SidebarItemRules::title(*item) + QLatin1Char('\n') + toolTipDetail(index.row(), *item);
    case ItemIdRole: return item->id();
    case RowModelRole: return QVariant::fromValue(static_cast<QObject*>(rowModel(index.row())));
    default: return {};
  }
}

Qt::ItemFlags ChannelsOutlineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ChannelsOutlineModel::mimeTypes() const { return {QString::fromLatin1(kRowsMimeType)}; }

QMimeData* ChannelsOutlineModel::mimeData(const QModelIndexList& indexes) const {
  auto* data = new QMimeData;
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  for (const QModelIndex& index : indexes) stream << index.row();
  data->setData(QString::fromLatin1(kRowsMimeType), bytes);
  return data;
}

bool ChannelsOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                        const QModelIndex& parent) {
  if (action != Qt::MoveAction || !data->hasFormat(QString::fromLatin1(kRowsMimeType))) return false;
  int destination = row >= 0 ? row : (parent.isValid() ? parent.row() : static_cast<int>(items_.size()));
  QDataStream stream(data->data(QString::fromLatin1(kRowsMimeType)));
  QList<qsizetype> sources;
  while (!stream.atEnd()) {
    int source = -1;
    stream >> source;
    if (source >= 0 && source < items_.size()) sources << source;
  }
  if (sources.isEmpty()) return false;
  SessionConfiguration configuration = source_->configuration();
  ChannelsOutlineActions::moveItems(configuration, sources, destination);
  source_->setConfiguration(configuration);
  // The configuration write has already rebuilt the rows; the view must not remove any.
  return false;
}

}  // namespace quorvel

#include "moc_ChannelsOutlineModel.cpp"
