#include "UI/Helpers/FrontmostWindowObserver.h"

#include <QEvent>
#include <QGuiApplication>
#include <QThread>

namespace quorvel {

bool isOrderedWindow(const QWindow* window) {
  if (!window) return false;
  switch (window->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

namespace {

bool takesFocusWhenShown(const QWidget* window) {
  if (window->testAttribute(Qt::WA_ShowWithoutActivating) || window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
    return false;
  return isOrderedWindow(window->windowHandle());
}

}  // namespace

FrontmostWindowObserver::FrontmostWindowObserver(QWidget* view, StatusHandler onStatusChanged)
    : QObject(view), view_(view), onStatusChanged_(std::move(onStatusChanged)) {
  Q_ASSERT(QThread::currentThread() == thread());
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FrontmostWindowObserver::focusWindowChanged);
  watchAncestors();
  observe(view->window());
}

bool FrontmostWindowObserver::isFrontmost(const QWidget* window) const {
  if (!window || !window->isVisible() || !window->windowHandle()) return false;
  if (window == window_ && shownToFront_) return true;
  QWindow* focus = QGuiApplication::focusWindow();
  if (isOrderedWindow(focus)) return focus == window->windowHandle();
  return window == window_ && lastFocused_;
}

void FrontmostWindowObserver::focusWindowChanged(QWindow* focusWindow) {
  // Only windows in the order move to the front; losing the focus to nothing (the
  // application went to the background) or to a popup keeps the order as it was.
  if (isOrderedWindow(focusWindow)) {
    // The window system has its say again.
    shownToFront_ = false;
    lastFocused_ = window_ && focusWindow == window_->windowHandle();
    // The window's own (de)activation may have been handled before the focus moved: report
    // what that missed, and nothing twice.
    if (onStatusChanged_ && isFrontmost(window_) != lastReported_) updateStatus();
  }
}

void FrontmostWindowObserver::observe(QWidget* window) {
  // The window is one of the watched ancestors, so its activation events arrive here.
  window_ = window;
  shownToFront_ = false;
  QWindow* focus = QGuiApplication::focusWindow();
  lastFocused_ = window && isOrderedWindow(focus) && focus == window->windowHandle();
  updateStatus();
}

void FrontmostWindowObserver::watchAncestors() {
  for (const auto& ancestor : ancestors_) {
    if (ancestor) ancestor->removeEventFilter(this);
  }
  ancestors_.clear();
  // A view changes window when it or any ancestor gets a new parent.
  for (QWidget* w = view_; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    ancestors_ << w;
  }
}

bool FrontmostWindowObserver::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      if (view_) {
        watchAncestors();
        if (view_->window() != window_) observe(view_->window());
      }
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (watched == window_) {
        QWindow* focus = QGuiApplication::focusWindow();
        if (isOrderedWindow(focus)) lastFocused_ = focus == window_->windowHandle();
        updateStatus();
      }
      break;
    // Shown, a window that takes the focus heads the order at once: the window system's
    // activation comes a while later (or never, when it kept the focus while hidden), and a
    // command sent right after the show must find the window in front.
    case QEvent::Show:
      if (watched == window_) {
        shownToFront_ = takesFocusWhenShown(window_);
        updateStatus();
      }
      break;
    case QEvent::Hide:
      if (watched == window_) updateStatus();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void FrontmostWindowObserver::updateStatus() {
  lastReported_ = isFrontmost(window_);
  if (onStatusChanged_) onStatusChanged_(lastReported_);
}

}  // namespace quorvel

#include "moc_FrontmostWindowObserver.cpp"
