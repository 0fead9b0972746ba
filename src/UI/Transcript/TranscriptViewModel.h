#pragma once

#include "UI/Helpers/NativeScrollCoordinator.h"
#include "UI/Transcript/TranscriptDataSource.h"
#include "UI/Transcript/TranscriptRowViewModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>

#include <spdlog/logger.h>

#include <memory>
#include <optional>

namespace quorvel {


// The state behind one transcript pane: the rows of the selected channel or group (reused by
// entry id across rebuilds), what is on screen, the first unread entry above it and the
// auto-scroll target after a selection change. Main thread only.
class TranscriptViewModel : public QObject {
  Q_OBJECT

 public:
  using RowPtr = std::shared_ptr<TranscriptRowViewModel>;

  explicit TranscriptViewModel(QObject* parent = nullptr);
  ~TranscriptViewModel() override;

  QSizeF contentSize() const { return contentSize_; }
  void setContentSize(const QSizeF& size);
  QSizeF viewSize() const { return viewSize_; }
  void setViewSize(const QSizeF& size);
  bool bottomIsVisible() const { return bottomIsVisible_; }
  void setBottomIsVisible(bool visible);
  const QSet<QUuid>& visibleEntryIDs() const { return visibleEntryIDs_; }
  void setVisibleEntryIDs(const QSet<QUuid>& ids);
  const std::optional<QUuid>& firstUnreadEntry() const { return firstUnreadEntry_; }
  void setFirstUnreadEntry(const std::optional<QUuid>& id);

  TranscriptDataSource* dataSource() const { return dataSource_; }
  // Every write notifies and (on a later turn) restarts following the transcript.
  void setDataSource(TranscriptDataSource* source);
  const std::optional<QUuid>& selection() const { return selection_; }
  // Every write (also of the same value) rebuilds the rows on a later turn and recomputes
  // the auto-scroll target.
  void setSelection(const std::optional<QUuid>& selection);
  const QList<RowPtr>& entryRows() const { return entryRows_; }
  const std::optional<QUuid>& autoScrollEntryID() const { return autoScrollEntryID_; }
  void setAutoScrollEntryID(const std::optional<QUuid>& id);
  bool manualRefreshTrigger() const { return manualRefreshTrigger_; }
  // Every write rebuilds the rows on a later turn.
  void setManualRefreshTrigger(bool value);
  void toggleManualRefreshTrigger() { setManualRefreshTrigger(!manualRefreshTrigger_); }

  NativeScrollCoordinator* scrollCoordinator() const { return scrollCoordinator_; }
  void setScrollCoordinator(NativeScrollCoordinator* coordinator) { scrollCoordinator_ = coordinator; }
  bool skipNextFontSizeAnalytics = true;

  void refreshEntries();
  void observeDataSource();

  // The selected item's name ("Untitled" when it has none), or "Quorvel" with no selection.
  QString title() const;
  std::optional<CommunicationItem> selectedItem() const;
  SessionConfiguration currentConfiguration() const;
  QList<CommunicationChannel> selectedChannels() const;
  bool containsChannel(const QUuid& channelID) const;
  // The first unseen row above the first visible row (none when nothing is visible).
  std::optional<QUuid> firstUnreadEntryID() const;
  void updateFirstUnreadEntry() { setFirstUnreadEntry(firstUnreadEntryID()); }

 signals:
  void contentSizeChanged();
  void viewSizeChanged();
  void bottomIsVisibleChanged();
  void visibleEntryIDsChanged();
  void firstUnreadEntryChanged();
  void dataSourceChanged();
  void selectionChanged();
  void entryRowsChanged();
  void autoScrollEntryIDChanged();
  void manualRefreshTriggerChanged();

 private:
  void later(std::function<void()> work);

  std::shared_ptr<spdlog::logger> log_;
  QSizeF contentSize_;
  QSizeF viewSize_;
  bool bottomIsVisible_ = false;
  QSet<QUuid> visibleEntryIDs_;
  std::optional<QUuid> firstUnreadEntry_;
  QPointer<TranscriptDataSource> dataSource_;
  std::optional<QUuid> selection_;
  QList<RowPtr> entryRows_;
  std::optional<QUuid> autoScrollEntryID_;
  bool manualRefreshTrigger_ = false;
  QPointer<NativeScrollCoordinator> scrollCoordinator_;
  QMetaObject::Connection entriesObservation_;
  bool refreshQueued_ = false;
};

}  // namespace quorvel
