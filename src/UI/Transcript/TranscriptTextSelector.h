#pragma once

#include "UI/Transcript/CreateKeywordRequest.h"
#include "UI/Transcript/TranscriptRowDelegate.h"
#include "UI/Transcript/TranscriptTextSelection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractItemView;
class QMenu;

namespace quorvel {

class TranscriptListModel;
class TranscriptRowViewModel;

// Selecting the text of transcript rows with the mouse, the way a read-only text view does:
// drag to select, double-click a word, triple-click a paragraph, Shift-click to extend; Copy
// (Ctrl+C or the context menu) and, on systems that have one, the primary selection. The
// context menu also offers "Create Keyword…" for the word under the pointer or the
// selection. One row holds the selection at a time; it stays while the row's text grows
// around it and goes when its characters change. Rows stay painted by the delegate, so
// scrolling costs nothing extra. Main thread only.
class TranscriptTextSelector : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kCreateKeywordTitle = "Create Keyword\u2026";
  static constexpr const char* kCopyTitle = "Copy";

  TranscriptTextSelector(QAbstractItemView* list, TranscriptListModel* model, TranscriptRowDelegate* delegate,
                         QObject* parent = nullptr);

  const TranscriptTextSelection& selection() const { return selection_; }
  // The selected characters; empty without a selection.
  QString selectedText() const;
  // Selects `length` characters from `start` of the row of `entryID` (clamped to its text).
  void select(const QUuid& entryID, int start, int length);
  void clearSelection();
  // Copies the selection to the clipboard; nothing without one.
  void copy() const;
  // The context menu for a click at `point` of the list's viewport, made afresh each time;
  // null where it offers nothing. The caller owns it.
  QMenu* contextMenu(const QPoint& point);
  // The menu the keyboard asks for at `point` of the viewport: that row's, offering its
  // selection or else its whole text; null off the rows without a selection.
  QMenu* keyboardMenu(const QPoint& point);
  // The menu for the selection alone (the menu key, a click off the text); null without one.
  QMenu* selectionMenu();

 signals:
  void selectionChanged();
  void createKeywordRequested(const quorvel::CreateKeywordRequest& request);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* makeMenu(const std::optional<QString>& keyword, const QUuid& channelID);
  static void popUp(QMenu* menu, const QPoint& globalPosition);
  bool viewportEvent(QEvent* event);
  bool listEvent(QEvent* event);
  // The row under `point` and where the point falls in its text; the row is null off rows.
  TranscriptRowViewModel* rowAt(const QPoint& point, TranscriptTextHit* hit) const;
  TranscriptRowViewModel* selectedRow() const;
  void setSelection(const TranscriptTextSelection& selection);
  void repaintRow(const QUuid& entryID) const;
  void updateDelegate() const;
  void rowsChanged(int first, int last);
  void checkSelection();
  void exportPrimarySelection() const;

  QPointer<QAbstractItemView> list_;
  QPointer<TranscriptListModel> model_;
  QPointer<TranscriptRowDelegate> delegate_;
  TranscriptTextSelection selection_;
  bool dragging_ = false;
  // A press soon after a double-click at the same place selects the paragraph.
  QElapsedTimer doubleClickClock_;
  QPoint doubleClickPoint_;
};

}  // namespace quorvel
