/*
 * Turns mouse, key and focus events of a list view into a text selection within one row, and hands
 * it to the delegate for painting, to the clipboard and to a context menu. An event filter on the
 * list and its viewport receives the events; changes to the selection go through setSelection,
 * which updates the delegate, repaints the rows concerned and emits selectionChanged. The row is
 * remembered by its id and looked up in the model when needed, so it may move. Model signals
 * recheck or drop the selection when its row changes or goes.
 */
#include "UI/Transcript/TranscriptTextSelector.h"

#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Transcript/TranscriptListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace quorvel {
namespace {

const QString& shownText(const TranscriptRowViewModel& row) { return row.formattedText().text; }

}  // namespace

TranscriptTextSelector::TranscriptTextSelector(QAbstractItemView* list, TranscriptListModel* model,
                                               TranscriptRowDelegate* delegate, QObject* parent)
    : QObject(parent), list_(list), model_(model), delegate_(delegate) {
  // Mouse and context menu events arrive at the viewport, key and focus events at the list itself,
  // so both need the filter.
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);
  // From the keyboard the menu is the selected row's, or the current row's without a selection.
  KeyboardContextMenu::install(list, [self = QPointer(this)]() -> std::optional<KeyboardContextMenu::Place> {
    // The callback runs later, when the selector, the list or the model may already be gone.
    if (!self || !self->list_ || !self->model_) return std::nullopt;
    const int selected = self->selection_.isEmpty() ? -1 : self->model_->rowOf(self->selection_.rowID());
    return KeyboardContextMenu::placeOf(self->list_, selected >= 0 ? self->model_->index(selected)
                                                                   : self->list_->currentIndex());
  });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& top, const QModelIndex& bottom) { rowsChanged(top.row(), bottom.row()); });
  // Handled before the removal because rowOf can still find the row then. An empty selection in a
  // removed row is dropped too, as its anchor would point into nothing.
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
    if (selection_.rowID().isNull()) return;
    const int row = model_->rowOf(selection_.rowID());
    if (row >= first && row <= last) clearSelection();
  });
  // A reset names no rows, so the selected one is looked up again and its characters compared.
  connect(model, &QAbstractItemModel::modelReset, this, &TranscriptTextSelector::checkSelection);
}

QString TranscriptTextSelector::selectedText() const {
  // The row must still be in the model; a selection whose row cannot be found yields an empty
  // string even though it still holds its characters.
  return selectedRow() && !selection_.isEmpty() ? selection_.selectedText() : QString();
}

void TranscriptTextSelector::select(const QUuid& entryID, int start, int length) {
  const int index = model_ ? model_->rowOf(entryID) : -1;
  const TranscriptRowViewModel* row = index >= 0 ? model_->rowAt(index) : nullptr;
  if (!row) return;
  // The constructor clamps both ends: in a text of 10 characters, start 8 and length 5 give anchor
  // 8 and position 10, so two characters are selected.
  setSelection(TranscriptTextSelection(entryID, shownText(*row), start, start + length));
  exportPrimarySelection();
}

void TranscriptTextSelector::clearSelection() {
  // A plain click leaves an empty selection that still names its row and anchor for a later
  // Shift-click. That one has to be cleared as well, so both tests are needed before returning
  // without a signal.
  if (selection_.rowID().isNull() && selection_.isEmpty()) return;
  setSelection(TranscriptTextSelection());
}

void TranscriptTextSelector::copy() const {
  const QString text = selectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TranscriptTextSelector::exportPrimarySelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = selectedText();
  // The primary selection exists on some platforms only, such as X11. It is left alone when
  // nothing is selected, so a plain click does not wipe what was exported before.
  if (!text.isEmpty() && clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QMenu* TranscriptTextSelector::contextMenu(const QPoint& point) {
  if (!list_ || !model_) return nullptr;
  TranscriptTextHit hit;
  const TranscriptRowViewModel* row = rowAt(point, &hit);
  if (!row || !hit.onText) return selectionMenu();
  // A selection in another row must not count here, as its positions refer to other text; an empty
  // range makes keywordText fall back to the clicked word.
  const TranscriptTextSelection::Range selected =
      selection_.rowID() == row->id() ? selection_.range() : TranscriptTextSelection::Range{};
  return makeMenu(TranscriptTextSelection::keywordText(shownText(*row), hit.character, selected),
                  row->resolvedChannel().id);
}

QMenu* TranscriptTextSelector::keyboardMenu(const QPoint& point) {
  if (!list_ || !model_) return nullptr;
  const QModelIndex index = list_->indexAt(point);
  const TranscriptRowViewModel* row = index.isValid() ? model_->rowAt(index.row()) : nullptr;
  if (!row) return selectionMenu();
  // No pointer names a word: the row's selection, or else the row's whole text to correct in the sheet.
  const bool selectedHere = selection_.rowID() == row->id() && !selection_.isEmpty();
  return makeMenu(selectedHere ? selection_.selectedText() : shownText(*row), row->resolvedChannel().id);
}

QMenu* TranscriptTextSelector::selectionMenu() {
  const TranscriptRowViewModel* selected = selectedRow();
  if (!list_ || !selected || selection_.isEmpty()) return nullptr;
  return makeMenu(selection_.selectedText(), selected->resolvedChannel().id);
}

QMenu* TranscriptTextSelector::makeMenu(const std::optional<QString>& keyword, const QUuid& channelID) {
  auto* menu = new QMenu(list_);
  const QColor ink = list_->palette().color(QPalette::Text);
  QAction* create = menu->addAction(SymbolSet::icon(QStringLiteral("text.magnifyingglass"), ink),
                                    QString::fromUtf8(kCreateKeywordTitle));
  // Without a keyword the item stays visible but disabled, and it gets no connection.
  create->setEnabled(keyword.has_value());
  if (keyword) {
    // The text and channel are captured by value, because the selection or the row may change
    // while the menu is open.
    connect(create, &QAction::triggered, this, [this, text = *keyword, channelID] {
      emit createKeywordRequested(CreateKeywordRequest::make(text, channelID));
    });
  }
  menu->addSeparator();
  QAction* copyAction = menu->addAction(QString::fromLatin1(kCopyTitle));
  copyAction->setShortcut(QKeySequence::Copy);
  // Shown in the menu only: the list itself answers the key.
  copyAction->setShortcutContext(Qt::WidgetShortcut);
  copyAction->setEnabled(!selectedText().isEmpty());
  connect(copyAction, &QAction::triggered, this, &TranscriptTextSelector::copy);
  return menu;
}

void TranscriptTextSelector::popUp(QMenu* menu, const QPoint& globalPosition) {
  // The menu shows without blocking, so nobody waits here to delete it; it deletes itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPosition);
}

bool TranscriptTextSelector::eventFilter(QObject* watched, QEvent* event) {
  // The list is held by a QPointer and may be gone while events still arrive.
  if (!list_) return false;
  if (watched == list_->viewport()) return viewportEvent(event);
  if (watched == list_) return listEvent(event);
  return false;
}

bool TranscriptTextSelector::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const QPoint point = mouse->position().toPoint();
      TranscriptTextHit hit;
      const TranscriptRowViewModel* row = rowAt(point, &hit);
      if (!row || !hit.onText) {
        clearSelection();
        // Returning false lets the list handle the press itself, after the selection is gone.
        return false;
      }
      list_->setFocus(Qt::MouseFocusReason);
      const QString& text = shownText(*row);
      // The clock is valid only after a double-click. With an interval of 400 ms, a press 250 ms
      // later and within the drag distance counts as the third click; one after 500 ms starts a
      // new selection.
      const bool tripleClick = doubleClickClock_.isValid() &&
                               doubleClickClock_.elapsed() < QApplication::doubleClickInterval() &&
                               (point - doubleClickPoint_).manhattanLength() <= QApplication::startDragDistance();
      // One double-click can lead to one triple-click at most; a fourth quick press is an ordinary
      // one.
      doubleClickClock_.invalidate();
      if (tripleClick) {
        const auto paragraph = TranscriptTextSelection::paragraphAt(text, hit.character);
        setSelection(TranscriptTextSelection(row->id(), text, paragraph.start, paragraph.end()));
        exportPrimarySelection();
        // dragging_ stays false, so moving the mouse with the button still down does not shrink
        // the paragraph to a drag range.
        return true;
      }
      // Extending works only within the row that holds the selection. The copy keeps its anchor,
      // so just the moving end goes to the click.
      if (mouse->modifiers().testFlag(Qt::ShiftModifier) && selection_.rowID() == row->id()) {
        TranscriptTextSelection extended = selection_;
        extended.moveTo(text, hit.cursor);
        setSelection(extended);
      } else {
        // Both ends start at the click, which makes the selection empty until the pointer moves;
        // this is the anchor for the drag.
        setSelection(TranscriptTextSelection(row->id(), text, hit.cursor, hit.cursor));
      }
      dragging_ = true;
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const QPoint point = mouse->position().toPoint();
      TranscriptTextHit hit;
      const TranscriptRowViewModel* row = rowAt(point, &hit);
      if (!row || !hit.onText) return false;
      const QString& text = shownText(*row);
      // Leaving here keeps size() - 1 below from becoming -1.
      if (text.isEmpty()) return true;
      const auto word = TranscriptTextSelection::wordAt(text, std::min(hit.character, static_cast<int>(text.size()) - 1));
      setSelection(TranscriptTextSelection(row->id(), text, word.start, word.end()));
      exportPrimarySelection();
      // The first press of the double-click may have started a drag; ending it keeps the word
      // whole when the mouse moves before the release.
      dragging_ = false;
      // Starts the wait for a third press, which the press case above checks against this time and
      // place.
      doubleClickClock_.start();
      doubleClickPoint_ = point;
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint point = mouse->position().toPoint();
      if (dragging_ && mouse->buttons().testFlag(Qt::LeftButton)) {
        const TranscriptRowViewModel* row = selectedRow();
        // The row can vanish in the middle of a drag, for example when the transcript is cleared.
        if (!row) {
          dragging_ = false;
          return true;
        }
        // The hit is measured in the row where the drag began, not in the row under the pointer,
        // so the selection never spreads to a second row.
        const QModelIndex index = model_->index(model_->rowOf(row->id()));
        const TranscriptTextHit hit = delegate_->textHit(index, list_->visualRect(index), point);
        TranscriptTextSelection moved = selection_;
        moved.moveTo(shownText(*row), hit.cursor);
        // Small moves that stay at the same text position cause no repaint and no signal.
        if (moved.position() != selection_.position()) setSelection(moved);
        return true;
      }
      TranscriptTextHit hit;
      if (rowAt(point, &hit) && hit.onText) {
        list_->viewport()->setCursor(Qt::IBeamCursor);
      } else {
        list_->viewport()->unsetCursor();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !dragging_) return false;
      dragging_ = false;
      // Exported once at the end of the drag rather than on each move.
      exportPrimarySelection();
      return true;
    }
    case QEvent::ContextMenu: {
      auto* request = static_cast<QContextMenuEvent*>(event);
      QMenu* menu = request->reason() == QContextMenuEvent::Keyboard ? keyboardMenu(request->pos())
                                                                      : contextMenu(request->pos());
      if (menu) popUp(menu, request->globalPos());
      // Consumed even when there is no menu, so the list does not act on the request as well.
      return true;
    }
    case QEvent::Leave: list_->viewport()->unsetCursor(); return false;
    default: return false;
  }
}

bool TranscriptTextSelector::listEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool copyKey = key->matches(QKeySequence::Copy);
      const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
      // Without selected text both keys pass on to whatever else handles them.
      if ((!copyKey && !escape) || selectedText().isEmpty()) return false;
      key->accept();
      // Accepting the override makes Qt deliver the key to the list as a KeyPress instead of
      // triggering a shortcut bound to it. The work is done on that second event, so it happens
      // once.
      if (event->type() == QEvent::ShortcutOverride) return true;
      if (copyKey) {
        copy();
      } else {
        clearSelection();
      }
      return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The delegate is told whether the list has focus, so it needs the new state before the row
      // is painted again.
      updateDelegate();
      repaintRow(selection_.rowID());
      return false;
    default: return false;
  }
}

TranscriptRowViewModel* TranscriptTextSelector::rowAt(const QPoint& point, TranscriptTextHit* hit) const {
  // On a null return hit keeps its defaults, so callers test the row before they read it.
  if (!list_ || !model_ || !delegate_) return nullptr;
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid()) return nullptr;
  *hit = delegate_->textHit(index, list_->visualRect(index), point);
  return model_->rowAt(index.row());
}

TranscriptRowViewModel* TranscriptTextSelector::selectedRow() const {
  if (!model_ || selection_.rowID().isNull()) return nullptr;
  const int row = model_->rowOf(selection_.rowID());
  return row >= 0 ? model_->rowAt(row) : nullptr;
}

void TranscriptTextSelector::setSelection(const TranscriptTextSelection& selection) {
  // The old row id is saved before it is overwritten: when the selection moves to another row, the
  // old row needs a repaint to lose its highlight. The signal comes last, when selection and
  // delegate agree.
  const QUuid previous = selection_.rowID();
  selection_ = selection;
  updateDelegate();
  if (previous != selection_.rowID()) repaintRow(previous);
  repaintRow(selection_.rowID());
  emit selectionChanged();
}

void TranscriptTextSelector::updateDelegate() const {
  if (!delegate_) return;
  if (selection_.isEmpty()) {
    delegate_->clearTextSelection();
    return;
  }
  // The delegate gets an ordered range whichever way the user dragged: anchor 9 and position 4
  // become start 4, length 5.
  const auto range = selection_.range();
  delegate_->setTextSelection(selection_.rowID(), range.start, range.length, list_ && list_->hasFocus());
}

void TranscriptTextSelector::repaintRow(const QUuid& entryID) const {
  if (!list_ || !model_ || entryID.isNull()) return;
  const int row = model_->rowOf(entryID);
  if (row >= 0) list_->viewport()->update(list_->visualRect(model_->index(row)));
}

void TranscriptTextSelector::rowsChanged(int first, int last) {
  // An empty selection is skipped because survives is false for it, and checking would throw away
  // the anchor of a press whenever its row updates.
  if (selection_.isEmpty() || !model_) return;
  const int row = model_->rowOf(selection_.rowID());
  if (row >= first && row <= last) checkSelection();
}

void TranscriptTextSelector::checkSelection() {
  if (selection_.rowID().isNull()) return;
  const TranscriptRowViewModel* row = selectedRow();
  // Text that grows after the selected range passes the check; different characters inside the
  // range clear it.
  if (!row || !selection_.survives(shownText(*row))) clearSelection();
}

}  // namespace quorvel

#include "moc_TranscriptTextSelector.cpp"
