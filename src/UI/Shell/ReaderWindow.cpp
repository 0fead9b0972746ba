/*
 * Wraps a window and an optional flasher behind small operations for floating, opacity, closing,
 * showing, titles and flashes. State is read from the widget itself rather than kept here, and a
 * null window makes the getters return false and the setters do nothing.
 */
#include "UI/Shell/ReaderWindow.h"

#include "UI/Shell/ShellWindows.h"

namespace quorvel {

ReaderWindow::ReaderWindow(QWidget* window, WindowFlasher* flasher) : window_(window), flasher_(flasher) {}

bool ReaderWindow::isFloating() const {
  return window_ && window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void ReaderWindow::setFloating(bool floating) {
  // Leaving early when nothing changes avoids hiding and showing the window for no reason.
  if (!window_ || isFloating() == floating) return;
  // Must be read before the flag changes, since a window that was hidden should stay hidden.
  const bool visible = window_->isVisible();
  window_->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
  // Changing the flags takes the window off screen; it comes back where it was.
  if (visible) window_->show();
}

bool ReaderWindow::isTranslucent() const { return window_ && window_->windowOpacity() < 1.0; }

void ReaderWindow::setTranslucent(bool translucent) {
  if (window_) window_->setWindowOpacity(translucent ? kTranslucentOpacity : 1.0);
}

bool ReaderWindow::isReleasedWhenClosed() const { return window_ && window_->testAttribute(Qt::WA_DeleteOnClose); }

void ReaderWindow::setReleasedWhenClosed(bool released) {
  if (window_) window_->setAttribute(Qt::WA_DeleteOnClose, released);
}

void ReaderWindow::show() {
  if (window_) ShellWindows::bringToFront(window_);
}

void ReaderWindow::hide() {
  if (window_) window_->hide();
}

void ReaderWindow::followTitleOf(QWidget* content) {
  if (!window_ || !content || content == window_) return;
  QPointer<QWidget> window = window_;
  auto apply = [window](const QString& title) {
    // An empty title is ignored, so the window keeps its last one.
    if (window && !title.isEmpty()) window->setWindowTitle(title);
  };
  // The signal reports only later changes, so the current title is applied at once.
  apply(content->windowTitle());
  // With the window as context object, the connection ends when either widget is destroyed.
  QObject::connect(content, &QWidget::windowTitleChanged, window_.data(), apply);
}

void ReaderWindow::flash(const WindowFlash& flash, std::function<void()> completion) {
  // Without a flasher nothing is drawn and completion is not called.
  if (flasher_) flasher_->flash(window_, flash, std::move(completion));
}

}  // namespace quorvel
