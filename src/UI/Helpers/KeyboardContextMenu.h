#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemView;
class QKeyEvent;

namespace quorvel {

// Opens a context menu from the keyboard (the Menu key, Shift+F10, or the platform's own
// keyboard request) the way a right click opens it: a context-menu request with the keyboard as
// its reason goes to the widget that answers right clicks, at the place of the item it is for.
// Each view keeps one way to answer a request; this is the one way the keyboard makes one.
class KeyboardContextMenu : public QObject {
  Q_OBJECT

 public:
  // Where a right click would have asked for the menu.
  struct Place {
    QWidget* widget = nullptr;
    QPoint point;
  };
  using Locate = std::function<std::optional<Place>()>;

  // The keys, pressed while `source` or a control inside it has the keyboard, ask for the menu at
  // the place `locate` names; nothing happens where it names none. It belongs to `source`.
  static KeyboardContextMenu* install(QWidget* source, Locate locate);
  // A list or table: the menu of its current item, asked of its viewport.
  static KeyboardContextMenu* install(QAbstractItemView* view);
  // A widget standing for one item (a row): its own menu, asked at its left end.
  static KeyboardContextMenu* installOnItem(QWidget* item);

  // The place of `index` in `view` (scrolled into sight first); none for an invalid index.
  static std::optional<Place> placeOf(QAbstractItemView* view, const QModelIndex& index);
  // Whether `key` is one of the keys that open a context menu.
  static bool isMenuKey(const QKeyEvent& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyboardContextMenu(QWidget* source, Locate locate);
  void request();

  QPointer<QWidget> source_;
  Locate locate_;
  bool requesting_ = false;
};

}  // namespace quorvel
