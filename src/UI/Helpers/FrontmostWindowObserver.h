#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace quorvel {

// Tells a view whether its window is the application's front window: the active window, or,
// while the application has no active window (it is in the background or a popup has the
// focus), the window that was active last. A window shown to take the focus is in front from
// its showing on, until the focus next moves between windows. Reported when attached, whenever
// the view moves to another window, and whenever its window is activated, deactivated, hidden or
// shown. Main thread only.
class FrontmostWindowObserver : public QObject {
  Q_OBJECT

 public:
  using StatusHandler = std::function<void(bool frontmost)>;

  // Reports at once (false while the view's window is not shown). Belongs to `view`; reports
  // can still arrive while the view's window is being destroyed, so what the handler touches
  // must outlive the view.
  FrontmostWindowObserver(QWidget* view, StatusHandler onStatusChanged);

  // The window observed now: the view's top-level widget.
  QWidget* observedWindow() const { return window_; }

  // Whether `window` heads the application's window order now.
  bool isFrontmost(const QWidget* window) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void observe(QWidget* window);
  void watchAncestors();
  void updateStatus();
  void focusWindowChanged(QWindow* focusWindow);

  QPointer<QWidget> view_;
  QPointer<QWidget> window_;
  QList<QPointer<QWidget>> ancestors_;
  StatusHandler onStatusChanged_;
  // Whether the observed window was the last window of ours to have the focus.
  bool lastFocused_ = false;
  // Whether the observed window was shown to the front since the focus last moved.
  bool shownToFront_ = false;
  bool lastReported_ = false;
};

// Whether a window takes part in the front-to-back order (normal windows, dialogs and
// tool windows; not popups, tool tips or splash screens).
bool isOrderedWindow(const QWindow* window);

}  // namespace quorvel
