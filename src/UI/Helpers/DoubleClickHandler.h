#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace quorvel {

// Runs an action when the watched widget is double-clicked, after the widget itself has
// handled the click; the third click of a triple click runs nothing. A Control-click is
// handled as a right click (the widget's context menu) instead of a click. The action is
// fixed at creation. For item views, watch the viewport.
class DoubleClickHandler : public QObject {
  Q_OBJECT

 public:
  DoubleClickHandler(QWidget* target, std::function<void()> handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target_;
  const std::function<void()> handler_;
  bool forwarding_ = false;
  bool swallowRelease_ = false;
};

// Installs a DoubleClickHandler on `target`; it belongs to `target`.
DoubleClickHandler* onDoubleClick(QWidget* target, std::function<void()> handler);

}  // namespace quorvel
