/*
 * Keeps a copy of the view model's row list and turns each new list into removals at the front and
 * insertions at the end, or into a full reset when the lists do not line up that way. Listed rows
 * are tracked, so that a row's displayChanged signal raises its revision and redraws it. The row
 * list, the id index, its offset and the revisions must change together, which is sync's job.
 */
#include "UI/Transcript/TranscriptListModel.h"

namespace quorvel {

TranscriptListModel::TranscriptListModel(TranscriptViewModel* viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
  connect(viewModel, &TranscriptViewModel::entryRowsChanged, this, &TranscriptListModel::sync);
  // Fills in rows that exist already, since the signal reports only later changes.
  sync();
}

int TranscriptListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TranscriptListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const auto& row = rows_[index.row()];
  switch (role) {
    case RowRole: return QVariant::fromValue(static_cast<QObject*>(row.get()));
    case RevisionRole: return revisions_.value(row.get());
    case EntryIdRole: return row->id();
    case Qt::DisplayRole: return row->formattedText().text;
    case Qt::ToolTipRole: return row->automationDescription();
    default: return {};
  }
}

TranscriptRowViewModel* TranscriptListModel::rowAt(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].get() : nullptr;
}

quint64 TranscriptListModel::revision(int row) const {
  return row >= 0 && row < rows_.size() ? revisions_.value(rows_[row].get()) : 0;
}

void TranscriptListModel::track(const TranscriptViewModel::RowPtr& row) {
  revisions_.insert(row.get(), 0);
  TranscriptRowViewModel* raw = row.get();
  connect(raw, &TranscriptRowViewModel::displayChanged, this, [this, raw] {
    ++revisions_[raw];
    const int index = rowOf(raw->id());
    if (index >= 0 && index < rows_.size() && rows_[index].get() == raw) {
      emit dataChanged(this->index(index), this->index(index));
    }
  });
}

void TranscriptListModel::reindex() {
  indexByID_.clear();
  indexByID_.reserve(rows_.size());
  for (int i = 0; i < rows_.size(); ++i) {
    // Positions are stored with firstIndex_ added; rowOf subtracts it again. The first place of a
    // repeated id wins.
    if (!indexByID_.contains(rows_[i]->id())) indexByID_.insert(rows_[i]->id(), firstIndex_ + i);
  }
}

void TranscriptListModel::sync() {
  const QList<TranscriptViewModel::RowPtr> next = viewModel_ ? viewModel_->entryRows() : QList<TranscriptViewModel::RowPtr>{};
  auto forget = [this](const TranscriptViewModel::RowPtr& row) {
    // A dropped row may live on elsewhere, so its signal is cut. Its revision goes too, as a later
    // row could get the same address.
    disconnect(row.get(), nullptr, this, nullptr);
    revisions_.remove(row.get());
  };
  // Common case: some rows went from the front, some came at the end.
  qsizetype dropped = 0;
  // With rows A B C D and next C D E, dropped and kept are both 2 and the prefix matches, so A and
  // B are removed and E is inserted at 2. When no row is shared, dropped covers the whole list.
  if (!next.isEmpty()) {
    while (dropped < rows_.size() && rows_[dropped] != next.first()) ++dropped;
  } else {
    dropped = rows_.size();
  }
  const qsizetype kept = rows_.size() - dropped;
  bool prefixMatches = kept <= next.size();
  for (qsizetype i = 0; prefixMatches && i < kept; ++i) prefixMatches = rows_[dropped + i] == next[i];
  if (!prefixMatches) {
    beginResetModel();
    for (const auto& row : rows_) forget(row);
    rows_ = next;
    for (const auto& row : rows_) track(row);
    reindex();
    endResetModel();
    return;
  }
  // A row listed twice is found at its first place; the index is rebuilt while there is one.
  const bool unique = indexByID_.size() == rows_.size();
  if (dropped > 0) {
    beginRemoveRows({}, 0, static_cast<int>(dropped - 1));
    for (qsizetype i = 0; i < dropped; ++i) {
      forget(rows_[i]);
      if (unique) indexByID_.remove(rows_[i]->id());
    }
    rows_.erase(rows_.begin(), rows_.begin() + dropped);
    // Rows that stay keep their stored numbers: in the example C keeps 2, and 2 - 2 makes it row
    // 0.
    firstIndex_ += dropped;
    if (!unique) reindex();
    endRemoveRows();
  }
  // rows_ is now a prefix of next, so everything beyond its size is new.
  if (next.size() > rows_.size()) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, static_cast<int>(next.size() - 1));
    for (qsizetype i = first; i < next.size(); ++i) {
      rows_ << next[i];
      track(next[i]);
      if (!indexByID_.contains(next[i]->id())) indexByID_.insert(next[i]->id(), firstIndex_ + i);
    }
    if (indexByID_.size() != rows_.size()) reindex();
    endInsertRows();
  }
}

}  // namespace quorvel

#include "moc_TranscriptListModel.cpp"
