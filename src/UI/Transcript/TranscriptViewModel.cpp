#include "UI/Transcript/TranscriptViewModel.h"

#include "Data/TranscriptQueries.h"
#include "Logging/Logging.h"
#include "UI/Helpers/NativeScrollCoordinator.h"

namespace quorvel {

TranscriptViewModel::TranscriptViewModel(QObject* parent)
    : QObject(parent), log_(Logging::logger("Transcript View")) {}

TranscriptViewModel::~TranscriptViewModel() { disconnect(entriesObservation_); }

void TranscriptViewModel::later(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TranscriptViewModel::setContentSize(const QSizeF& size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  emit contentSizeChanged();
}

void TranscriptViewModel::setViewSize(const QSizeF& size) {
  if (size == viewSize_) return;
  viewSize_ = size;
  emit viewSizeChanged();
}

void TranscriptViewModel::setBottomIsVisible(bool visible) {
  if (visible == bottomIsVisible_) return;
  bottomIsVisible_ = visible;
  emit bottomIsVisibleChanged();
}

void TranscriptViewModel::setVisibleEntryIDs(const QSet<QUuid>& ids) {
  if (ids == visibleEntryIDs_) return;
  visibleEntryIDs_ = ids;
  emit visibleEntryIDsChanged();
  updateFirstUnreadEntry();
}

void TranscriptViewModel::setFirstUnreadEntry(const std::optional<QUuid>& id) {
  if (id == firstUnreadEntry_) return;
  firstUnreadEntry_ = id;
  emit firstUnreadEntryChanged();
}

void TranscriptViewModel::setDataSource(TranscriptDataSource* source) {
  dataSource_ = source;
  emit dataSourceChanged();
  later([this] { observeDataSource(); });
}

void TranscriptViewModel::setSelection(const std::optional<QUuid>& selection) {
  if (selection != selection_) {
    selection_ = selection;
    emit selectionChanged();
  }
  later([this] {
    refreshEntries();
    std::optional<QUuid> target;
    for (const RowPtr& row : entryRows_) {
      if (!row->hasBeenSeen()) {
        target = row->id();
        break;
      }
    }
    setAutoScrollEntryID(target);
  });
}

void TranscriptViewModel::setAutoScrollEntryID(const std::optional<QUuid>& id) {
  if (id == autoScrollEntryID_) return;
  autoScrollEntryID_ = id;
  emit autoScrollEntryIDChanged();
}

void TranscriptViewModel::setManualRefreshTrigger(bool value) {
  if (value != manualRefreshTrigger_) {
    manualRefreshTrigger_ = value;
    emit manualRefreshTriggerChanged();
  }
  later([this] { refreshEntries(); });
}

void TranscriptViewModel::refreshEntries() {
  if (!dataSource_ || !selection_) {
    log_->debug("Skipping entry update - no data controller");
    entryRows_.clear();
    emit entryRowsChanged();
    return;
  }
  const auto items =
      TranscriptQueries::transcriptEntries(dataSource_->configuration(), dataSource_->transcript().entries(), *selection_);
  // Usual case while the transcript runs: entries left at the front and came at the end, and
  // every row kept still shows its channel.
  if (!items.entries.isEmpty() && !entryRows_.isEmpty()) {
    qsizetype dropped = 0;
    const QUuid& first = items.entries.first()->id();
    while (dropped < entryRows_.size() && entryRows_[dropped]->id() != first) ++dropped;
    const qsizetype kept = entryRows_.size() - dropped;
    bool same = kept > 0 && kept <= items.entries.size();
    for (qsizetype i = 0; same && i < kept; ++i) {
      const RowPtr& row = entryRows_[dropped + i];
      same = row->viewableEntry().entry == items.entries[i] &&
             items.channelsByID.contains(items.entries[i]->channelID());
    }
    if (same) {
      QList<RowPtr> rows;
      rows.reserve(items.entries.size());
      rows.append(entryRows_.cbegin() + dropped, entryRows_.cend());
      for (qsizetype i = kept; i < items.entries.size(); ++i) {
        const TranscriptEntryPtr& entry = items.entries[i];
        auto channel = items.channelsByID.constFind(entry->channelID());
        if (channel == items.channelsByID.constEnd()) continue;
        rows << std::make_shared<TranscriptRowViewModel>(dataSource_, ViewableEntry(entry, *channel), *selection_);
      }
      entryRows_ = std::move(rows);
      emit entryRowsChanged();
      return;
    }
  }
  QHash<QUuid, RowPtr> current;
  current.reserve(entryRows_.size());
  for (const RowPtr& row : entryRows_) {
    if (!current.contains(row->id())) current.insert(row->id(), row);
  }
  QList<RowPtr> rows;
  rows.reserve(items.entries.size());
  for (const TranscriptEntryPtr& entry : items.entries) {
    if (RowPtr existing = current.value(entry->id())) {
      rows << existing;
      continue;
    }
    auto channel = items.channelsByID.constFind(entry->channelID());
    if (channel == items.channelsByID.constEnd()) continue;
    rows << std::make_shared<TranscriptRowViewModel>(dataSource_, ViewableEntry(entry, *channel), *selection_);
  }
  entryRows_ = std::move(rows);
  emit entryRowsChanged();
}

void TranscriptViewModel::observeDataSource() {
  disconnect(entriesObservation_);
  if (!dataSource_) {
    refreshEntries();
    return;
  }
  // Close changes of the list arrive as one rebuild on the next turn.
  entriesObservation_ = connect(&dataSource_->transcript(), &Transcript::entriesChanged, this, [this] {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    later([this] {
      refreshQueued_ = false;
      refreshEntries();
    });
  });
  refreshEntries();
}

SessionConfiguration TranscriptViewModel::currentConfiguration() const {
  return dataSource_ ? dataSource_->configuration() : SessionConfiguration();
}

std::optional<CommunicationItem> TranscriptViewModel::selectedItem() const {
  if (!selection_ || !dataSource_) return std::nullopt;
  for (const CommunicationItem& item : dataSource_->configuration().channels()) {
    if (item.id() == *selection_) return item;
  }
  return std::nullopt;
}

QString TranscriptViewModel::title() const {
  const auto item = selectedItem();
  if (!item) return QStringLiteral("Quorvel");
  // An empty title would leave the window showing the previous item's name.
  return item->name().isEmpty() ? QStringLiteral("Untitled") : item->name();
}

QList<CommunicationChannel> TranscriptViewModel::selectedChannels() const {
  if (!selection_ || !dataSource_) return {};
  return dataSource_->configuration().channels(QSet<QUuid>{*selection_});
}

bool TranscriptViewModel::containsChannel(const QUuid& channelID) const {
  for (const CommunicationChannel& channel : selectedChannels()) {
    if (channel.id == channelID) return true;
  }
  return false;
}

std::optional<QUuid> TranscriptViewModel::firstUnreadEntryID() const {
  qsizetype firstVisible = -1;
  for (qsizetype i = 0; i < entryRows_.size(); ++i) {
    if (visibleEntryIDs_.contains(entryRows_[i]->id())) {
      firstVisible = i;
      break;
    }
  }
  for (qsizetype i = 0; i < firstVisible; ++i) {
    if (!entryRows_[i]->hasBeenSeen()) return entryRows_[i]->id();
  }
  return std::nullopt;
}

}  // namespace quorvel

#include "moc_TranscriptViewModel.cpp"
