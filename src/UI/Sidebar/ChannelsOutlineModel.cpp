#include "UI/Sidebar/ChannelsOutlineModel.h"

#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvel {

ChannelsOutlineModel::ChannelsOutlineModel(SidebarDataSource* source, QObject* parent, MainThreadClock& clock)
    : QAbstractListModel(parent),
      source_(source),
      statusClock_([this] { tickShownRows(); }, clock),
      rowMaking_([this] { return makeRowModels(); }, [this] { return source_ && source_->quitRequested(); }, {}) {
  statusClock_.setInterval(SidebarRowViewModel::kStatusInterval);
  statusClock_.start();
  connect(source, &SidebarDataSource::configurationChanged, this, &ChannelsOutlineModel::sync);
  // One follower of the counts for all rows, not three connections per row.
  SidebarRowViewModel::followCounts(&source->entryService(), this, [this] {
    const auto rows = rowModels_;  // a shared copy, safe from a sync a recount may cause
    for (const auto& row : rows) row->recount();
  });
  // Subtitles name input devices and, for network rows, the publisher as discovery lists it now.
  const auto retext = [this] {
    if (!items_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(items_.size() - 1)), kTextRoles);
  };
  connect(source, &SidebarDataSource::inputDevicesChanged, this, retext);
  connect(source, &SidebarDataSource::discoveredServicesChanged, this, retext);
  sync();
}

const ConfigurationGroupIndex& ChannelsOutlineModel::groupIndex() const {
  if (!groupIndex_) groupIndex_.emplace(source_->configuration());
  return *groupIndex_;
}

void ChannelsOutlineModel::tickShownRows() {
  // Shared copies first: a pass may cause a sync.
  std::vector<std::shared_ptr<SidebarRowViewModel>> rows;
  if (!shownIDs_) {
    rows.reserve(static_cast<std::size_t>(rowModels_.size()));
    for (const auto& row : std::as_const(rowModels_)) rows.push_back(row);
  } else {
    for (const QUuid& id : std::as_const(*shownIDs_)) {
      if (auto row = rowModels_.value(id)) rows.push_back(std::move(row));
    }
  }
  for (const auto& row : rows) row->tick();
}

void ChannelsOutlineModel::setShownRows(int first, int last) {
  QSet<QUuid> ids;
  const auto& items = std::as_const(items_);
  for (int row = std::max(first, 0); row <= last && row < items.size(); ++row) ids.insert(items[row].id());
  // Rows that were asked at every tick are current already.
  std::vector<std::shared_ptr<SidebarRowViewModel>> coming;
  if (shownIDs_) {
    for (const QUuid& id : std::as_const(ids)) {
      if (shownIDs_->contains(id)) continue;
      if (auto row = rowModels_.value(id)) coming.push_back(std::move(row));
    }
  }
  shownIDs_ = std::move(ids);
  for (const auto& row : coming) row->tick();
}

void ChannelsOutlineModel::sync() {
  const QList<CommunicationItem> next = source_->configuration().channels();
  groupIndex_.reset();
  // Rows still without a model from an earlier change are found again by a reset.
  const bool rowsWithoutModels = nextPendingRow_ < pendingRows_.size();
  rowMaking_.cancel();
  pendingRows_.clear();
  nextPendingRow_ = 0;
  // The rows before and after the changed stretch keep their place.
  const auto& items = std::as_const(items_);
  const qsizetype oldSize = items.size();
  const qsizetype newSize = next.size();
  qsizetype head = 0;
  while (head < oldSize && head < newSize && items[head].id() == next[head].id()) ++head;
  qsizetype tail = 0;
  while (tail < oldSize - head && tail < newSize - head &&
         items[oldSize - 1 - tail].id() == next[newSize - 1 - tail].id()) {
    ++tail;
  }
  const qsizetype removed = oldSize - head - tail;
  const qsizetype inserted = newSize - head - tail;
  if (rowsWithoutModels || removed + inserted > kMostRowsSpliced) {
    resetRows(next);
  } else {
    spliceRows(next, head, removed, inserted);
  }
  // The first slice now, so a configuration of ordinary size is whole at once.
  if (makeRowModels()) rowMaking_.start();
}

void ChannelsOutlineModel::resetRows(const QList<CommunicationItem>& next) {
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
  pendingRows_ = std::move(pending);
  beginResetModel();
  setItems(next);
  rowModels_ = models;
  endResetModel();
}

void ChannelsOutlineModel::spliceRows(const QList<CommunicationItem>& next, qsizetype first, qsizetype removed,
                                      qsizetype inserted) {
  const qsizetype oldSize = items_.size();
  // Kept rows whose item was edited get a new model, as do inserted rows.
  QList<int> edited;
  {
    const auto& items = std::as_const(items_);
    for (qsizetype i = 0; i < first; ++i) {
      if (!(items[i] == next[i])) edited.append(static_cast<int>(i));
    }
    for (qsizetype i = first + removed; i < oldSize; ++i) {
      const qsizetype row = i - removed + inserted;
      if (!(items[i] == next[row])) edited.append(static_cast<int>(row));
    }
  }
  // Models of removed rows are kept aside: a moved item finds its own again.
  QHash<QUuid, std::shared_ptr<SidebarRowViewModel>> aside;
  if (removed > 0) {
    QList<QUuid> removedIDs;
    for (qsizetype i = first; i < first + removed; ++i) removedIDs.append(std::as_const(items_)[i].id());
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + removed - 1));
    if (inserted == 0) {
      items_ = next;
    } else {
      QList<CommunicationItem> between = next;
      between.remove(first, inserted);
      items_ = std::move(between);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (*it >= first + removed) {
        *it -= static_cast<int>(removed);
        ++it;
      } else if (*it >= first) {
        it = rows_.erase(it);
      } else {
        ++it;
      }
    }
    for (const QUuid& id : std::as_const(removedIDs)) {
      if (rows_.contains(id)) continue;
      // Listed again further down, or gone with its model.
      if (const int row = findRow(id); row >= 0) {
        rows_.insert(id, row);
      } else if (auto model = rowModels_.take(id)) {
        aside.insert(id, std::move(model));
      }
    }
    endRemoveRows();
  }
  if (inserted > 0) {
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + inserted - 1));
    items_ = next;
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      if (*it >= first) *it += static_cast<int>(inserted);
    }
    for (qsizetype i = first; i < first + inserted; ++i) {
      const CommunicationItem& item = next[i];
      const auto found = rows_.find(item.id());
      if (found == rows_.end()) {
        rows_.insert(item.id(), static_cast<int>(i));
      } else if (*found > i) {
        *found = static_cast<int>(i);
      }
      if (rowModels_.contains(item.id())) continue;
      auto model = aside.take(item.id());
      if (model && model->item() == item) {
        rowModels_.insert(item.id(), std::move(model));
      } else {
        if (model) retiredRowModels_.push_back(std::move(model));
        pendingRows_.append(static_cast<int>(i));
      }
    }
    endInsertRows();
  }
  if (removed == 0 && inserted == 0) items_ = next;
  for (auto& model : aside) retiredRowModels_.push_back(std::move(model));
  for (const int row : std::as_const(edited)) {
    // The first row of an id owns its model.
    const QUuid id = std::as_const(items_)[row].id();
    if (rowOf(id) == row) {
      if (auto model = rowModels_.take(id)) retiredRowModels_.push_back(std::move(model));
    }
    pendingRows_.append(row);
  }
  std::sort(pendingRows_.begin(), pendingRows_.end());
  // Other rows may show the change too (a group's members, a channel's group).
  if (!items_.isEmpty() && (!edited.isEmpty() || removed > 0 || inserted > 0)) {
    emit dataChanged(index(0), index(static_cast<int>(items_.size() - 1)), kTextRoles);
  }
}

int ChannelsOutlineModel::findRow(const QUuid& itemID) const {
  for (qsizetype i = 0; i < items_.size(); ++i) {
    if (items_[i].id() == itemID) return static_cast<int>(i);
  }
  return -1;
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
  const bool more = nextPendingRow_ < pendingRows_.size();
  if (!more) retiredRowModels_.clear();
  return more;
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
  return SidebarItemRules::subtitle(item, groupIndex(), source_->inputDevices(), source_->discoveredServices());
}

QVariant ChannelsOutlineModel::data(const QModelIndex& index, int role) const {
  const CommunicationItem* item = itemAt(index.row());
  if (!index.isValid() || !item) return {};
  switch (role) {
    case Qt::DisplayRole: return SidebarItemRules::title(*item);
    case Qt::ToolTipRole:
      // The whole name first (the row may show it cut), then what the row says about it.
      return SidebarItemRules::title(*item) + QLatin1Char('\n') + toolTipDetail(index.row(), *item);
    // What the row shows under the name, for a screen reader.
    case Qt::AccessibleDescriptionRole:
      return SidebarItemRules::subtitle(*item, groupIndex(), source_->inputDevices(), source_->discoveredServices());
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
