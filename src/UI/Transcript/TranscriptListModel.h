#pragma once

#include "UI/Transcript/TranscriptViewModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

namespace quorvel {

// The rows of a TranscriptViewModel for a list view. Rows keep their identity (the entry id)
// across rebuilds: entries that went from the front and new ones at the end are removed and
// inserted as such, so the view keeps its place; a row whose values change is redrawn alone.
class TranscriptListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { RowRole = Qt::UserRole + 1, RevisionRole, EntryIdRole };

  explicit TranscriptListModel(TranscriptViewModel* viewModel, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  TranscriptRowViewModel* rowAt(int row) const;
  int rowOf(const QUuid& entryID) const {
    const auto it = indexByID_.constFind(entryID);
    return it == indexByID_.cend() ? -1 : static_cast<int>(*it - firstIndex_);
  }
  // Increases each time a row's shown values change.
  quint64 revision(int row) const;

 private:
  void sync();
  void reindex();
  void track(const TranscriptViewModel::RowPtr& row);

  QPointer<TranscriptViewModel> viewModel_;
  QList<TranscriptViewModel::RowPtr> rows_;
  // Rows by entry id, numbered from the first row ever listed, so rows leaving at the front
  // and coming at the end change only their own entries.
  QHash<QUuid, qint64> indexByID_;
  qint64 firstIndex_ = 0;
  QHash<const TranscriptRowViewModel*, quint64> revisions_;
};

}  // namespace quorvel
