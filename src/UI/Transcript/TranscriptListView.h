#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <climits>

namespace quorvel {

// The transcript's list view: one column of rows of varying height, top to bottom. Rows are
// measured once and again only when their data changes, a row is added or the width changes;
// positions are kept as running sums, so a live row that grows, new rows at the end and old
// rows leaving at the front cost work for those rows only, and only rows that moved or
// changed on screen are painted again. Changes are laid out together on a later turn (heights
// are learnt while laying out, so a layout never starts inside one); code that asks for
// positions in between lays out the scheduled rows first. Rows that leave or change height
// above the visible area leave what is on screen in place; while it sticks to the bottom, a
// view at the end stays at the end.
class TranscriptListView : public QListView {
  Q_OBJECT

 public:
  // Empty room after the last row, so the newest line does not sit on the window's edge.
  static constexpr int kEndSpacing = 20;

  explicit TranscriptListView(QWidget* parent = nullptr);

  // Lays out the rows whose layout is still scheduled; nothing when none is.
  void layoutScheduledRows();
  // Measures every row again now (the font changed).
  void remeasureRows();
  // While set, a view showing the end of the list still shows it after rows change.
  void setStickToBottom(bool stick) { stickToBottom_ = stick; }
  bool sticksToBottom() const { return stickToBottom_; }
  // The height of all rows together, with the room after the last.
  int contentHeight() const { return (tops_.isEmpty() ? 0 : tops_.last()) + kEndSpacing; }

  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void reset() override;
  void doItemsLayout() override;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  QSize viewportSizeHint() const override;

 private:
  int rowCount() const;
  // The row covering content position `y`, or -1.
  int rowAtContentY(int y) const;
  bool topsValid() const { return tops_.size() == heights_.size() + 1 && firstMoved_ == INT_MAX; }
  // Remembers the rows on screen and where they are before the first change of a layout.
  void captureShownRows(int shiftFrom = INT_MAX, int shiftBy = 0);
  void scheduleLayout();
  void markAllStale();

  QList<int> heights_;
  QList<bool> stale_;
  int staleCount_ = 0;
  // tops_[i] is where row i starts; tops_[rows] is the content height.
  QList<int> tops_{0};
  // The first row whose position may have changed since the last layout.
  int firstMoved_ = INT_MAX;
  int measuredWidth_ = -1;
  bool pending_ = false;
  bool repaintAll_ = false;
  struct ShownRow {
    QPersistentModelIndex index;
    int top = 0;
    int height = 0;
  };
  QList<ShownRow> shown_;
  int shownValue_ = 0;
  bool quietScroll_ = false;
  bool stickToBottom_ = false;
};

}  // namespace quorvel
