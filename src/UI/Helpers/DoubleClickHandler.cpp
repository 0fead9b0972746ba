/*
 * An event filter on the target that rewrites two mouse gestures. A left press with Control is
 * replaced by a context menu event, and the release that follows is swallowed. A plain left double
 * click is sent to the target again while the filter stands aside, and then the handler runs.
 */
#include "UI/Helpers/DoubleClickHandler.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace quorvel {

DoubleClickHandler::DoubleClickHandler(QWidget* target, std::function<void()> handler)
    : QObject(target), target_(target), handler_(std::move(handler)) {
  target->installEventFilter(this);
}

bool DoubleClickHandler::eventFilter(QObject* watched, QEvent* event) {
  // The double click resent below passes through this filter again; without the forwarding test it
  // would be resent endlessly and never reach the widget.
  if (watched != target_ || forwarding_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, mouse->position().toPoint(),
                               mouse->globalPosition().toPoint(), mouse->modifiers());
        QApplication::sendEvent(target_, &menu);
        // The widget never saw this press, so the next left release is kept from it too.
        swallowRelease_ = true;
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (swallowRelease_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        swallowRelease_ = false;
        return true;
      }
      return false;
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      if (mouse->modifiers() & Qt::ControlModifier) {
        // The second press of a Control double click is another right click.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, mouse->position().toPoint(),
                               mouse->globalPosition().toPoint(), mouse->modifiers());
        QApplication::sendEvent(target_, &menu);
        swallowRelease_ = true;
        return true;
      }
      // The widget handles its own second press first; then the action runs.
      forwarding_ = true;
      QApplication::sendEvent(target_, event);
      forwarding_ = false;
      if (handler_) handler_();
      // The target already had the event through sendEvent; returning false would deliver it a
      // second time.
      return true;
    }
    default:
      return false;
  }
}

DoubleClickHandler* onDoubleClick(QWidget* target, std::function<void()> handler) {
  return new DoubleClickHandler(target, std::move(handler));
}

}  // namespace quorvel

#include "moc_DoubleClickHandler.cpp"
