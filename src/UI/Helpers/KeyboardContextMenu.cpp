/*
 * Turns a menu key or a keyboard menu request on the source widget into a context-menu event for
 * the widget and point that the locate function returns. eventFilter recognises both forms and
 * hands them to request, which sends the event synchronously. The install variants differ only in
 * how they find the place, and they look it up at each request, so it follows the current item.
 */
#include "UI/Helpers/KeyboardContextMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>

namespace quorvel {

KeyboardContextMenu::KeyboardContextMenu(QWidget* source, Locate locate)
    : QObject(source), source_(source), locate_(std::move(locate)) {
  source->installEventFilter(this);
}

KeyboardContextMenu* KeyboardContextMenu::install(QWidget* source, Locate locate) {
  return new KeyboardContextMenu(source, std::move(locate));
}

KeyboardContextMenu* KeyboardContextMenu::install(QAbstractItemView* view) {
  QPointer<QAbstractItemView> guarded(view);
  return install(view, [guarded]() -> std::optional<Place> {
    if (!guarded) return std::nullopt;
    QModelIndex index = guarded->currentIndex();
    // Without a current item, the first selected index stands in; with no selection either,
    // placeOf gets an invalid index and no menu is asked for.
    if (!index.isValid() && guarded->selectionModel() && guarded->selectionModel()->hasSelection())
      index = guarded->selectionModel()->selectedIndexes().value(0);
    return placeOf(guarded, index);
  });
}

KeyboardContextMenu* KeyboardContextMenu::installOnItem(QWidget* item) {
  QPointer<QWidget> guarded(item);
  return install(item, [guarded]() -> std::optional<Place> {
    if (!guarded) return std::nullopt;
    const QRect rect = guarded->rect();
    // Half the height in from the left, or half the width if that is less: 12 pixels for a 300 by
    // 24 row, 5 for an item 10 wide.
    return Place{guarded, QPoint(std::min(rect.width() / 2, rect.height() / 2), rect.center().y())};
  });
}

std::optional<KeyboardContextMenu::Place> KeyboardContextMenu::placeOf(QAbstractItemView* view,
                                                                      const QModelIndex& index) {
  if (!view || !index.isValid()) return std::nullopt;
  view->scrollTo(index);
  // Clipped to the viewport, so the point lies on the visible part of a row that is partly cut
  // off.
  const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
  if (rect.isEmpty()) return std::nullopt;
  // Near the start of the row, where its name or text begins, as a person would click.
  return Place{view->viewport(), QPoint(rect.left() + std::min(rect.width() / 2, rect.height() / 2), rect.center().y())};
}

bool KeyboardContextMenu::isMenuKey(const QKeyEvent& key) {
  // The keypad flag is dropped, so it does not spoil the exact modifier match; Ctrl+Shift+F10
  // still fails it.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
         (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

bool KeyboardContextMenu::eventFilter(QObject* watched, QEvent* event) {
  // While request is sending, its own event must pass through to the widget; caught here, it would
  // start another request.
  if (watched != source_ || requesting_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (!isMenuKey(*static_cast<QKeyEvent*>(event))) break;
      request();
      return true;
    case QEvent::ContextMenu:
      if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard) break;
      // The Menu key can arrive both as a key and as the platform's request: one menu.
      if (!QApplication::activePopupWidget()) request();
      // Consumed even when a popup is open or no place was found, so the widget does not answer
      // the original request as well.
      return true;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void KeyboardContextMenu::request() {
  const std::optional<Place> place = locate_ ? locate_() : std::nullopt;
  if (!place || !place->widget) return;
  QPointer<QWidget> target(place->widget);
  QContextMenuEvent ask(QContextMenuEvent::Keyboard, place->point, target->mapToGlobal(place->point),
                        QApplication::keyboardModifiers());
  // The request may come back here when the place is the source itself or inside it.
  QPointer<KeyboardContextMenu> self(this);
  requesting_ = true;
  QApplication::sendEvent(target, &ask);
  // The receiver's handler may have deleted the source, and this object with it.
  if (self) requesting_ = false;
}

}  // namespace quorvel

#include "moc_KeyboardContextMenu.cpp"
