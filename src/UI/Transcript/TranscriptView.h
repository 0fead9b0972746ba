#pragma once

#include "UI/Helpers/NativeScrollCoordinator.h"
#include "UI/Transcript/JumpButton.h"
#include "UI/Transcript/ScrollRequestQueue.h"
#include "UI/Transcript/TranscriptListModel.h"
#include "UI/Transcript/TranscriptListView.h"
#include "UI/Transcript/TranscriptRowDelegate.h"
#include "UI/Transcript/TranscriptTextSelector.h"
#include "UI/Transcript/TranscriptToolbar.h"
#include "UI/Transcript/TranscriptViewModel.h"
#include "UI/Transcript/TranscriptWindowState.h"

#include <QListView>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace quorvel {

class TranscriptCommandCenter;
class TranscriptCommandHandler;

// The running transcript of one window's selection as a list of rows: follows the newest
// entry while the window keeps current (a scroll by hand stops it, reaching the end again
// resumes it), reports the rows on screen, offers "Jump to first unread" and "Jump to
// latest", paces its automatic scrolls through one newest-wins slot, carries the toolbar
// items and performs the window commands when its window is in front. Main thread only.
class TranscriptView : public QWidget {
  Q_OBJECT

 public:
  using AnalyticsSink = std::function<void(const QString& event, const QVariantMap& properties)>;
  // The rows never get less room than this: a small window stops shrinking before they do.
  static constexpr int kMinimumRowsWidth = 260;
  static constexpr int kMinimumRowsHeight = 140;

  TranscriptView(TranscriptViewModel* viewModel, TranscriptWindowState* window, QWidget* parent = nullptr);
  ~TranscriptView() override;

  // The application's transcript commands; window commands act here only while in front.
  void setCommands(TranscriptCommandCenter* commands, TranscriptCommandHandler* handler);
  void setAnalyticsSink(AnalyticsSink sink) { analytics_ = std::move(sink); }

  QListView* list() const { return list_; }
  TranscriptListModel* model() const { return model_; }
  TranscriptRowDelegate* delegate() const { return delegate_; }
  // The rows' text selection, copy and "Create Keyword…".
  TranscriptTextSelector* textSelector() const { return textSelector_; }
  TranscriptToolbar* toolbar() const { return toolbar_; }
  JumpButton* jumpToFirstUnreadButton() const { return jumpUnread_; }
  JumpButton* jumpToLatestButton() const { return jumpLatest_; }
  NativeScrollCoordinator* scrollCoordinator() const { return coordinator_; }
  ScrollRequestQueue* scrollRequests() const { return scrollRequests_; }
  // Scrolls the queue has performed since the view was made.
  int performedScrolls() const { return performedScrolls_; }

  bool contentExceedsView() const;
  bool showsJumpToLatest() const;
  void jumpToFirstUnread();
  void jumpToLatest();
  void sendScrollRequest(const ScrollRequest& request);

  // Window commands (frontmost window only).
  void scrollUpCommand();
  void scrollDownCommand();
  void scrollCurrentCommand();
  void increaseFontSizeCommand();
  void decreaseFontSizeCommand();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void startScrollProcessing();
  void stopScrollProcessing();
  void perform(const ScrollRequest& request);
  void scheduleVisibilityUpdate();
  void updateVisibility();
  void clearVisibility();
  void updateJumpButtons();
  void placeJumpButtons();
  void rowCountMayHaveChanged();
  void fontSizeChanged();

  QPointer<TranscriptViewModel> viewModel_;
  QPointer<TranscriptWindowState> window_;
  TranscriptListView* list_;
  TranscriptListModel* model_;
  TranscriptRowDelegate* delegate_;
  TranscriptTextSelector* textSelector_;
  TranscriptToolbar* toolbar_;
  JumpButton* jumpUnread_;
  JumpButton* jumpLatest_;
  NativeScrollCoordinator* coordinator_;
  ScrollRequestQueue* scrollRequests_;
  QTimer visibilityTimer_;
  QSet<TranscriptRowViewModel*> shownRows_;
  QList<TranscriptViewModel::RowPtr> shownRowRefs_;
  AnalyticsSink analytics_;
  QList<QMetaObject::Connection> commandConnections_;
  QMetaObject::Connection entryUpdates_;
  qsizetype lastRowCount_ = 0;
  double lastFontSize_ = 0;
  int performedScrolls_ = 0;
  bool listShown_ = false;
};

}  // namespace quorvel
