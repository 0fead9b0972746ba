/*
 * Lays out, scrolls and paints a single column of rows from two lists, the row heights and their
 * running sums. Model notifications update the heights, stale flags and first moved row, remember
 * what is on screen and schedule a layout. doItemsLayout then measures the stale rows, rebuilds
 * positions from the first moved row, restores the scroll position and repaints what no longer
 * matches. Code that needs positions, such as scrollTo, moveCursor and paintEvent, runs a pending
 * layout first, because tops_ is out of date between a change and its layout.
 */
#include "UI/Transcript/TranscriptListView.h"

#include <QAbstractItemDelegate>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quorvel {

TranscriptListView::TranscriptListView(QWidget* parent) : QListView(parent) {}

int TranscriptListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int TranscriptListView::verticalOffset() const { return verticalScrollBar()->value(); }

// Binary search over the sorted row starts: the first start beyond `y` belongs to the row after
// the one wanted. With tops_ {0, 30, 50}, y 30 finds the 50 at position 2 and gives row 1, while y
// 50 lies past the rows and gives -1. A row of zero height covers no position, so it is never the
// answer.
int TranscriptListView::rowAtContentY(int y) const {
  // The two lists can differ in length until the next layout, so the search stays within the part
  // both cover.
  const int laidOut = std::min(static_cast<int>(tops_.size()) - 1, static_cast<int>(heights_.size()));
  if (laidOut <= 0 || y < 0 || y >= tops_[laidOut]) return -1;
  const auto end = tops_.begin() + laidOut + 1;
  return static_cast<int>(std::upper_bound(tops_.begin(), end, y) - tops_.begin()) - 1;
}

// Turns a content position into viewport coordinates by taking off the scroll value. A row without
// a position yet gives an empty rectangle, and the -1 of an unmeasured height counts as 0.
QRect TranscriptListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) return {};
  const int row = index.row();
  if (row >= heights_.size() || row + 1 >= tops_.size()) return {};
  return QRect(0, tops_[row] - verticalOffset(), viewport()->width(), std::max(0, heights_[row]));
}

QModelIndex TranscriptListView::indexAt(const QPoint& point) const {
  if (!model() || point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int row = rowAtContentY(point.y() + verticalOffset());
  // The positions may still include rows the model has dropped, so the row is checked against the
  // present count before an index is made.
  return row >= 0 && row < rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void TranscriptListView::scheduleLayout() {
  pending_ = true;
  scheduleDelayedItemsLayout();
}

void TranscriptListView::markAllStale() {
  const int rows = rowCount();
  // Heights start again at -1 only when the count differs. A measured height is at least 0, so a
  // row at -1 always counts as changed once it is measured.
  if (heights_.size() != rows) heights_ = QList<int>(rows, -1);
  stale_ = QList<bool>(rows, true);
  staleCount_ = rows;
  firstMoved_ = 0;
  repaintAll_ = true;
  shown_.clear();
}

void TranscriptListView::captureShownRows(int shiftFrom, int shiftBy) {
  // Only the first change since a layout captures. After it the positions no longer match the
  // pixels, while the persistent indexes already taken follow their rows through later inserts and
  // removals.
  if (pending_ || !topsValid() || !model()) return;
  shown_.clear();
  const int value = verticalOffset();
  const int bottom = value + viewport()->height();
  shownValue_ = value;
  for (int row = rowAtContentY(value); row >= 0 && row < heights_.size() && tops_[row] < bottom; ++row) {
    // An insert is reported after the model has made it, while heights_ and tops_ still use the
    // old numbering. With 2 rows inserted at 5, the old row 6 must be looked up as model row 8.
    shown_ << ShownRow{QPersistentModelIndex(model()->index(row >= shiftFrom ? row + shiftBy : row, 0, rootIndex())),
                       tops_[row] - value, heights_[row]};
  }
}

void TranscriptListView::layoutScheduledRows() {
  executeDelayedItemsLayout();
  // Catches pending work, or a viewport width not measured yet, that the base class had no delayed
  // layout waiting for.
  if (pending_ || measuredWidth_ != viewport()->width()) doItemsLayout();
}

void TranscriptListView::remeasureRows() {
  markAllStale();
  pending_ = true;
  doItemsLayout();
}

void TranscriptListView::reset() {
  QListView::reset();
  markAllStale();
  scheduleLayout();
}

void TranscriptListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
  const int last = std::min(bottomRight.row(), static_cast<int>(stale_.size()) - 1);
  if (topLeft.parent() == rootIndex() && topLeft.row() <= last) {
    captureShownRows();
    for (int row = std::max(0, topLeft.row()); row <= last; ++row) {
      // Rows already stale are passed over, so staleCount_ stays equal to the number of set flags.
      if (!stale_[row]) {
        stale_[row] = true;
        ++staleCount_;
      }
    }
    // Scheduled first, so the changed rows are painted once, by the layout.
    scheduleLayout();
  }
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TranscriptListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  if (parent == rootIndex() && start <= heights_.size()) {
    const int count = end - start + 1;
    captureShownRows(start, count);
    heights_.insert(start, count, -1);
    stale_.insert(start, count, true);
    staleCount_ += count;
    if (firstMoved_ != INT_MAX && firstMoved_ >= start) firstMoved_ += count;
    // Rows from `start` on have new positions, so the next layout rebuilds the sums at least from
    // there.
    firstMoved_ = std::min(firstMoved_, start);
    scheduleLayout();
  } else if (parent == rootIndex()) {
    // An insert beyond the known rows means the lists are out of step with the model, so
    // everything is measured again.
    markAllStale();
    scheduleLayout();
  }
  QAbstractItemView::rowsInserted(parent, start, end);
}

void TranscriptListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // The base class goes first, while heights_ still has an entry for each row the model holds.
  // Once entries are removed below, the counts differ until the model finishes, and scrollTo does
  // nothing in that time.
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  if (parent != rootIndex()) return;
  if (start < 0 || end >= heights_.size()) {
    // The model still counts the leaving rows here, so the lists come out too long; doItemsLayout
    // sees the different count and starts them over.
    markAllStale();
    scheduleLayout();
    return;
  }
  const int count = end - start + 1;
  captureShownRows();
  for (int row = start; row <= end; ++row) {
    if (stale_[row]) --staleCount_;
  }
  heights_.remove(start, count);
  stale_.remove(start, count);
  if (firstMoved_ != INT_MAX) firstMoved_ = firstMoved_ > end ? firstMoved_ - count : std::min(firstMoved_, start);
  firstMoved_ = std::min(firstMoved_, start);
  scheduleLayout();
}

void TranscriptListView::doItemsLayout() {
  const int rows = rowCount();
  if (heights_.size() != rows) markAllStale();
  const int width = viewport()->width();
  if (width != measuredWidth_) {
    markAllStale();
    measuredWidth_ = width;
  }
  // With nothing to measure, move or repaint, only the scroll range is brought up to date, as
  // after a change of viewport height.
  if (!pending_ && staleCount_ == 0 && firstMoved_ == INT_MAX && !repaintAll_) {
    updateGeometries();
    return;
  }
  // Cleared before measuring, so a change reported during the layout can set it again.
  pending_ = false;

  // Measure what changed.
  QList<int> changed;
  if (staleCount_ > 0 && model()) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The width is given to the delegate and the height is its answer; the row delegate wraps its
    // text to this width.
    option.rect = QRect(0, 0, width, 0);
    for (int row = 0; row < rows; ++row) {
      if (!stale_[row]) continue;
      stale_[row] = false;
      const QModelIndex index = model()->index(row, 0, rootIndex());
      QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
      const int height = delegate ? std::max(0, delegate->sizeHint(option, index).height()) : 0;
      if (height != heights_[row]) {
        heights_[row] = height;
        firstMoved_ = std::min(firstMoved_, row);
      }
      // Rows are visited in order, so this list is sorted, as the binary search further down
      // needs. A row is listed even when its height came out the same, since its content may
      // differ.
      changed << row;
    }
    staleCount_ = 0;
  }

  // Positions from the first row that moved.
  if (tops_.size() != rows + 1) tops_.resize(rows + 1);
  // Sums before firstMoved_ are still right and are kept. With heights {30, 20, 40} and
  // firstMoved_ 1, the entries 0 and 30 stay and 50 and 90 are computed.
  tops_[0] = 0;
  for (int row = std::min(firstMoved_, rows); row < rows; ++row) tops_[row + 1] = tops_[row] + heights_[row];

  // The first row still listed that was on screen stays where its pixels are, and rows whose
  // pixels are still right are not painted again; a view that sticks to the end then
  // scrolls there, moving the pixels it has.
  QScrollBar* bar = verticalScrollBar();
  QWidget* port = viewport();
  const int before = bar->value();
  // Read before the range changes, since a longer list would make the old end look like a place
  // above it. A list shorter than the page has maximum 0 and value 0, so it counts as being at the
  // end.
  const bool atEnd = stickToBottom_ && before >= bar->maximum();
  const int scrolled = before - shownValue_;
  int kept = before;
  for (const ShownRow& shown : std::as_const(shown_)) {
    if (shown.index.isValid() && shown.index.model() == model() && shown.index.row() < rows) {
      // Solves for the scroll value that leaves this row where its pixels are now. Say it was
      // captured at top -10 with value 100, the user then scrolled by 5, and 50 pixels of rows
      // above it left, moving its start from 90 to 40: the value becomes 40 + 10 + 5 = 55, which
      // puts it at -15, just where the scroll had moved it.
      kept = tops_[shown.index.row()] - shown.top + scrolled;
      break;
    }
  }
  // The bar changes only to match positions that moved under unmoved pixels, so scrollContentsBy
  // must not shift the viewport here.
  quietScroll_ = true;
  updateGeometries();
  bar->setValue(kept);
  quietScroll_ = false;
  const int value = bar->value();

  QRegion dirty(port->rect());
  // When the range clamps the wanted value, the pixels are no longer where the rows are, and the
  // whole viewport is painted.
  if (!repaintAll_ && value == kept) {
    for (const ShownRow& shown : std::as_const(shown_)) {
      if (!shown.index.isValid() || shown.index.model() != model()) continue;
      const int row = shown.index.row();
      if (row >= rows || std::binary_search(changed.cbegin(), changed.cend(), row)) continue;
      const int top = tops_[row] - value;
      if (top == shown.top - scrolled && heights_[row] == shown.height) dirty -= QRect(0, top, port->width(), shown.height);
    }
  }
  if (!dirty.isEmpty()) port->update(dirty);
  // No longer quiet, so this scroll moves the pixels on the viewport along with the value.
  if (atEnd) bar->setValue(bar->maximum());
  shown_.clear();
  firstMoved_ = INT_MAX;
  repaintAll_ = false;
}

void TranscriptListView::updateGeometries() {
  const int pageHeight = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(std::max(1, fontMetrics().height()));
  bar->setPageStep(std::max(1, pageHeight));
  // The range ends where the last page does: 600 of content in a page of 400 gives 0 to 200, and
  // content shorter than the page gives 0 to 0.
  bar->setRange(0, std::max(0, contentHeight() - pageHeight));
  horizontalScrollBar()->setRange(0, 0);
  // QListView's own version is passed over, because it would set the bars from its own item
  // layout.
  QAbstractItemView::updateGeometries();
}

void TranscriptListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Asked while the model is changing (the current row left): positions are not known yet.
  if (heights_.size() != rowCount()) return;
  layoutScheduledRows();
  const QRect rect = visualRect(index);
  if (!rect.isValid() && rect.height() == 0 && !index.isValid()) return;
  if (!index.isValid() || index.row() >= heights_.size()) return;
  const QRect area = viewport()->rect();
  QScrollBar* bar = verticalScrollBar();
  int delta = 0;
  switch (hint) {
    case EnsureVisible:
      // A row taller than the viewport cannot fit, so its top is shown. Otherwise the view moves
      // as little as needed: a row from 380 to 429 in a viewport ending at 399 scrolls by 30.
      if (rect.top() < area.top() || rect.height() > area.height()) {
        delta = rect.top() - area.top();
      } else if (rect.bottom() > area.bottom()) {
        delta = rect.bottom() - area.bottom();
      }
      break;
    case PositionAtTop: delta = rect.top() - area.top(); break;
    case PositionAtBottom: delta = rect.bottom() - area.bottom(); break;
    case PositionAtCenter: delta = rect.center().y() - area.center().y(); break;
  }
  if (delta != 0) bar->setValue(bar->value() + delta);
}

QModelIndex TranscriptListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = rowCount();
  if (rows == 0) return {};
  layoutScheduledRows();
  const QModelIndex current = currentIndex();
  // Without a current row the start is -1, so moving up or down both lead to row 0.
  int row = current.isValid() ? current.row() : -1;
  const int page = viewport()->height();
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = std::max(0, row - 1); break;
    case MoveDown:
    case MoveNext: row = std::min(rows - 1, row + 1); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MovePageUp: {
      // A page is measured in pixels, not rows: the target is the row covering the point one
      // viewport height above the current row's top.
      const int y = row >= 0 && row < heights_.size() ? tops_[row] - page : 0;
      row = std::max(0, rowAtContentY(std::max(0, y)));
      break;
    }
    case MovePageDown: {
      const int y = row >= 0 && row < heights_.size() ? tops_[row] + page : page;
      const int found = rowAtContentY(y);
      // A point past the last row gives -1, which here means the end of the list.
      row = found < 0 ? rows - 1 : found;
      break;
    }
    default: break;
  }
  return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void TranscriptListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel() || !model()) return;
  const QRect r = rect.normalized();
  const int offset = verticalOffset();
  int first = rowAtContentY(std::max(0, r.top() + offset));
  int last = rowAtContentY(r.bottom() + offset);
  if (first < 0) {
    selectionModel()->select(QItemSelection(), command);
    // The rectangle starts below the rows. The empty selection is still passed on, so a command
    // that clears takes effect.
    return;
  }
  // A rectangle reaching below the last row selects through to it.
  if (last < 0) last = rowCount() - 1;
  selectionModel()->select(QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
                           command);
}

QRegion TranscriptListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex()) continue;
    const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
    const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
    // Rows lie without gaps, so joining the first and last rectangle covers those between them.
    region += top.united(bottom).intersected(viewport()->rect());
  }
  return region;
}

void TranscriptListView::paintEvent(QPaintEvent* event) {
  // A paint can come before the scheduled layout; the rows are then laid out first, so the loop
  // below reads valid positions.
  if (pending_ || tops_.size() != heights_.size() + 1 || firstMoved_ != INT_MAX) doItemsLayout();
  const int rows = std::min(rowCount(), static_cast<int>(heights_.size()));
  if (rows == 0 || !model()) return;
  QPainter painter(viewport());
  const QRegion& region = event->region();
  const QRect bounds = region.boundingRect();
  const int offset = verticalOffset();
  int row = rowAtContentY(std::max(0, bounds.top() + offset));
  if (row < 0) return;
  QStyleOptionViewItem base;
  initViewItemOption(&base);
  const QModelIndex current = currentIndex();
  const bool focus = hasFocus() && current.isValid();
  const int width = viewport()->width();
  for (; row < rows && tops_[row] - offset <= bounds.bottom(); ++row) {
    const QRect rect(0, tops_[row] - offset, width, heights_[row]);
    // The loop covers the bounding box, and rows in it that the exposed region does not touch are
    // skipped.
    if (!region.intersects(rect)) continue;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QStyleOptionViewItem option = base;
    option.rect = rect;
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (focus && index == current) option.state |= QStyle::State_HasFocus;
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index)) delegate->paint(&painter, option, index);
  }
}

void TranscriptListView::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  // Heights depend on the width alone, so a change of viewport height needs no measuring.
  // doItemsLayout compares the widths itself and marks the rows stale.
  if (viewport()->width() != measuredWidth_) {
    pending_ = true;
    scheduleDelayedItemsLayout();
  }
}

void TranscriptListView::scrollContentsBy(int dx, int dy) {
  if (quietScroll_) return;
  // Moves the existing pixels, so only the strip that comes into view has to be painted.
  viewport()->scroll(dx, dy);
}

QSize TranscriptListView::viewportSizeHint() const { return QSize(viewport()->width(), contentHeight()); }

}  // namespace quorvel

#include "moc_TranscriptListView.cpp"
